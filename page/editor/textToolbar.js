// The floating text toolbar beside the open text editor: move, commit, text and fill colour,
// font and size. Built once and reused; a sync only sets four values and a position, so it can
// run on every keystroke and every drag step. The text session hands in what its move and
// commit buttons do (see setTextToolbarHandlers).
import { editor } from './state.js';
import { canvasDisplayScale } from './canvas.js';
import { styleChanged } from './palette.js';
import { DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE, PALETTE_DEFAULTS } from './style.js';

const TOOLBAR_ID = 'runtimeTextToolbar';
const MARGIN = 8;
// Used when the toolbar cannot be measured (for example before its first layout).
const FALLBACK_WIDTH = 390;
const FALLBACK_HEIGHT = 42;
const MIN_SIZE = 8;
const MAX_SIZE = 160;

let toolbarEl = null;

// commit(): commits the open text; beginDrag, moveDrag, endDrag(event): the move button's drag.
const noHandler = () => {};
let handlers = { commit: noHandler, beginDrag: noHandler, moveDrag: noHandler, endDrag: noHandler };

export function setTextToolbarHandlers(given) {
  handlers = { ...handlers, ...given };
}

function button(id, title, glyph) {
  const b = document.createElement('button');
  b.type = 'button';
  b.id = id;
  b.title = title;
  b.textContent = glyph;
  return b;
}

function labelled(className, caption, control) {
  const label = document.createElement('label');
  label.className = className;
  const span = document.createElement('span');
  span.textContent = caption;
  label.append(span, control);
  return label;
}

function input(id, type, attrs = {}) {
  const el = document.createElement('input');
  el.id = id;
  el.type = type;
  for (const [k, v] of Object.entries(attrs)) el.setAttribute(k, v);
  return el;
}

function fontSelect() {
  const select = document.createElement('select');
  select.id = 'runtimeTextFont';
  const source = document.getElementById('floatFontFamily');
  if (source) {
    for (const option of source.options) select.appendChild(new Option(option.text, option.value));
  } else {
    select.appendChild(new Option(DEFAULT_FONT_FAMILY, DEFAULT_FONT_FAMILY));
  }
  return select;
}

function clampSize(value) {
  const n = value === '' ? DEFAULT_FONT_SIZE : Number(value);
  if (!Number.isFinite(n)) return DEFAULT_FONT_SIZE;
  return Math.max(MIN_SIZE, Math.min(MAX_SIZE, n));
}

function onDoneClick(event) {
  event.preventDefault();
  event.stopPropagation();
  handlers.commit();
}

function onFontChange(event) {
  const el = editor.activeTextEditor;
  if (!el) return;
  el.dataset.fontFamily = event.currentTarget.value;
  el.style.fontFamily = event.currentTarget.value;
  syncTextToolbar();
}

function onSizeInput(event) {
  const el = editor.activeTextEditor;
  if (!el) return;
  const size = clampSize(event.currentTarget.value);
  el.dataset.fontSize = String(size);
  el.style.fontSize = `${size * canvasDisplayScale().x}px`;
  syncTextToolbar();
}

// The text toolbar's colours are the palette's colours too, and are stored with it.
function paletteColourSetter(fieldId) {
  return (event) => {
    const field = document.getElementById(fieldId);
    if (field) field.value = event.currentTarget.value;
    styleChanged();
  };
}

export function ensureTextToolbar() {
  if (toolbarEl && toolbarEl.isConnected) return toolbarEl;
  const existing = document.getElementById(TOOLBAR_ID);
  if (existing) {
    toolbarEl = existing;
    return toolbarEl;
  }
  const bar = document.createElement('div');
  bar.id = TOOLBAR_ID;
  bar.className = 'runtime-text-toolbar';

  const move = button('runtimeTextMove', 'Drag active text', '✥');
  move.addEventListener('pointerdown', (event) => handlers.beginDrag(event));
  move.addEventListener('pointermove', (event) => handlers.moveDrag(event));
  move.addEventListener('pointerup', (event) => handlers.endDrag(event));
  move.addEventListener('pointercancel', (event) => handlers.endDrag(event));

  const done = button('runtimeTextDone', 'Commit text', '✓');
  done.addEventListener('click', onDoneClick);

  const textColour = input('runtimeTextColor', 'color');
  textColour.addEventListener('input', paletteColourSetter('strokeColor'));
  const fillColour = input('runtimeFillColor', 'color');
  fillColour.addEventListener('input', paletteColourSetter('fillColor'));
  const font = fontSelect();
  font.addEventListener('change', onFontChange);
  const size = input('runtimeTextSize', 'number', { min: '8', max: '160', step: '1' });
  size.addEventListener('input', onSizeInput);

  bar.append(
    move,
    done,
    labelled('rt-color', 'TEXT', textColour),
    labelled('rt-fill', 'FILL', fillColour),
    labelled('rt-font', 'FONT', font),
    labelled('rt-size', 'SIZE', size),
  );
  bar.style.display = 'none';
  bar.style.visibility = 'hidden';
  document.body.appendChild(bar);
  toolbarEl = bar;
  return bar;
}

export function buildRuntimeTextToolbar() {
  return ensureTextToolbar();
}

export function hideTextToolbar() {
  const bar = ensureTextToolbar();
  bar.style.display = 'none';
  bar.style.visibility = 'hidden';
}

export function revealTextToolbarForMeasure() {
  const bar = ensureTextToolbar();
  bar.style.display = 'flex';
  bar.style.visibility = 'hidden';
}

function fieldValue(id) {
  return document.getElementById(id)?.value || '';
}

// The toolbar's place: 8 above the editor, or 8 below it when there is no room above; never
// closer than 8 to the window's edges.
export function placeTextToolbar(editorRect, w, h, W, H) {
  let left = editorRect.left;
  let top = editorRect.top - h - MARGIN;
  if (top < MARGIN) top = editorRect.bottom + MARGIN;
  if (top + h > H - MARGIN) top = Math.max(MARGIN, H - h - MARGIN);
  left = Math.max(MARGIN, Math.min(left, W - w - MARGIN));
  return { left, top };
}

export function syncTextToolbar() {
  const el = editor.activeTextEditor;
  if (!el) {
    hideTextToolbar();
    return;
  }
  revealTextToolbarForMeasure();
  const bar = ensureTextToolbar();
  const data = el.dataset;
  bar.querySelector('#runtimeTextFont').value = data.fontFamily || fieldValue('floatFontFamily') || DEFAULT_FONT_FAMILY;
  bar.querySelector('#runtimeTextSize').value = String(Number(data.fontSize || fieldValue('floatFontSize') || DEFAULT_FONT_SIZE));
  bar.querySelector('#runtimeTextColor').value = data.stroke || fieldValue('strokeColor') || PALETTE_DEFAULTS.stroke;
  bar.querySelector('#runtimeFillColor').value = data.fill || fieldValue('fillColor') || PALETTE_DEFAULTS.fill;

  const rect = bar.getBoundingClientRect();
  const place = placeTextToolbar(
    el.getBoundingClientRect(),
    rect.width || FALLBACK_WIDTH,
    rect.height || FALLBACK_HEIGHT,
    window.innerWidth,
    window.innerHeight,
  );
  bar.style.left = `${place.left}px`;
  bar.style.top = `${place.top}px`;
  bar.style.visibility = 'visible';
}
