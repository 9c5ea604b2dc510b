// Text written in place: an editable element laid over the canvas, turned into a text object
// when committed. At most one editor is open at a time (editor.activeTextEditor); everything
// that changes the picture, the tool, the window or the output ends it first.
import { editor } from './state.js';
import { canvasEl, redrawCanvas, canvasDisplayScale, canvasToClient, fitEditorCanvas } from './canvas.js';
import { readCurrentStyle, ensureFontDefaults, onStyleInput } from './palette.js';
import { ensureTextToolbar, syncTextToolbar, hideTextToolbar, setTextToolbarHandlers } from './textToolbar.js';
import {
  hexToRgba, DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE, LINE_HEIGHT, PALETTE_DEFAULTS, MARK_LINE_WIDTH, MARK_OPACITY,
} from './style.js';
import { buildMark } from './mark.js';
import { setStatus } from '../base/status.js';
import { capturePointer } from '../base/domHelpers.js';

// The pointer's offset from the editor's top-left at the press that began a drag.
let textDragGrab = null;

function numberOr(value, fallback) {
  if (value === undefined || value === null || value === '') return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

export function readTextStyle() {
  return readCurrentStyle();
}

// The editor's typed text, cleaned of no-break and zero-width characters; "" for no element.
export function textEditorText(el) {
  if (!el) return '';
  return String(el.innerText ?? el.textContent ?? '')
    .replace(/\r\n?/g, '\n')
    .replace(/\u00a0/g, ' ')
    .replace(/(?:\u200b|\u200c|\u200d|\ufeff)/g, '')
    .trim();
}

// The open editor's border box in canvas pixels, clamped to the canvas; null when there is no
// editor or the canvas is not displayed.
export function textEditorCanvasBox() {
  const el = editor.activeTextEditor;
  const canvas = canvasEl();
  if (!el || !canvas) return null;
  const c = canvas.getBoundingClientRect();
  if (!c.width || !c.height) return null;
  const e = el.getBoundingClientRect();
  const sx = canvas.width / c.width;
  const sy = canvas.height / c.height;
  const clampX = (v) => Math.max(0, Math.min(canvas.width, v));
  const clampY = (v) => Math.max(0, Math.min(canvas.height, v));
  return {
    x1: clampX((e.left - c.left) * sx),
    y1: clampY((e.top - c.top) * sy),
    x2: clampX((e.right - c.left) * sx),
    y2: clampY((e.bottom - c.top) * sy),
  };
}

function applyBoxLook(el, s) {
  el.style.background = hexToRgba(s.fill, s.alpha);
  el.style.borderColor = s.stroke;
  el.style.borderWidth = `${Math.max(1, s.lineWidth)}px`;
}

// Restyles the open editor with the palette's colours, opacity and line width; its font
// family and size stay its own.
export function applyStyleToTextEditor() {
  const el = editor.activeTextEditor;
  if (!el) return;
  const s = readCurrentStyle();
  el.style.color = s.stroke;
  el.dataset.stroke = s.stroke;
  el.dataset.fill = s.fill;
  el.dataset.alpha = String(s.alpha);
  el.dataset.lineWidth = String(s.lineWidth);
  if (el.dataset.kind === 'filledtext') applyBoxLook(el, s);
  syncTextToolbar();
}

export function removeStrayTextEditors() {
  for (const el of document.querySelectorAll('.text-editor')) {
    if (el !== editor.activeTextEditor) el.remove();
  }
  if (!editor.activeTextEditor) hideTextToolbar();
}

function placeCaretAtEnd(el) {
  if (editor.activeTextEditor !== el) return;
  el.focus();
  const selection = window.getSelection();
  if (!selection) return;
  const range = document.createRange();
  range.selectNodeContents(el);
  range.collapse(false);
  selection.removeAllRanges();
  selection.addRange(range);
}

// Opens an editor at canvas point (x, y); a text box also gets its opposite corner (x2, y2).
export function openTextEditor(kind, x, y, x2, y2) {
  removeStrayTextEditors();
  if (!editor.baseImage) return;
  finishActiveText();
  ensureFontDefaults();
  const s = readTextStyle();
  const d = canvasDisplayScale();
  const at = canvasToClient(x, y);
  const isBox = kind === 'filledtext';

  const el = document.createElement('div');
  el.className = isBox ? 'text-editor box-editor' : 'text-editor';
  el.contentEditable = 'true';
  el.spellcheck = false;
  el.draggable = false;
  Object.assign(el.dataset, {
    kind,
    x1: String(x),
    y1: String(y),
    x2: String(isBox ? x2 : x + 420),
    y2: String(isBox ? y2 : y + 2 * s.fontSize),
    stroke: s.stroke,
    fill: s.fill,
    alpha: String(s.alpha),
    lineWidth: String(s.lineWidth),
    fontFamily: s.fontFamily,
    fontSize: String(s.fontSize),
    rotation: '0',
  });
  el.style.left = `${at.left}px`;
  el.style.top = `${at.top}px`;
  el.style.color = s.stroke;
  el.style.fontFamily = s.fontFamily;
  el.style.fontSize = `${s.fontSize * d.x}px`;
  el.style.lineHeight = String(LINE_HEIGHT);
  if (isBox) {
    el.style.width = `${Math.max(80, (x2 - x) * d.x)}px`;
    el.style.height = `${Math.max(42, (y2 - y) * d.y)}px`;
    applyBoxLook(el, s);
  }
  document.body.appendChild(el);
  el.addEventListener('input', syncTextToolbar);
  el.addEventListener('keyup', syncTextToolbar);
  el.addEventListener('pointerdown', (event) => {
    if (event.shiftKey) beginTextDrag(event);
  });
  el.addEventListener('pointermove', moveTextDrag);
  el.addEventListener('pointerup', endTextDrag);
  el.addEventListener('pointercancel', endTextDrag);

  editor.activeTextEditor = el;
  // The editor is laid out by the next frame: place the toolbar by it, then focus it.
  requestAnimationFrame(() => syncTextToolbar());
  requestAnimationFrame(() => placeCaretAtEnd(el));
  setStatus('Editing text — drag ✥ or Shift-drag box to move');
}

function closeEditorElement() {
  editor.activeTextEditor?.remove();
  editor.activeTextEditor = null;
  textDragGrab = null;
  hideTextToolbar();
}

export function commitActiveText() {
  const el = editor.activeTextEditor;
  if (!el) return;
  const t = textEditorText(el);
  if (t) {
    const data = el.dataset;
    const kind = data.kind || 'text';
    const size = numberOr(data.fontSize, DEFAULT_FONT_SIZE);
    let x1;
    let y1;
    let x2;
    let y2;
    const box = textEditorCanvasBox();
    if (box) {
      ({ x1, y1, x2, y2 } = box);
    } else {
      x1 = numberOr(data.x1, 0);
      y1 = numberOr(data.y1, 0);
      x2 = numberOr(data.x2, x1 + 260);
      y2 = numberOr(data.y2, y1 + 1.6 * size);
    }
    if (kind === 'text') {
      // The editor's box may be smaller than the drawn text (or clamped by the canvas edge);
      // widen it to an estimate of the text's extent so hit testing covers the text.
      const lines = t.split('\n');
      // Characters are counted as code points: an emoji is one character, not two units.
      const longest = Math.max(1, ...lines.map((line) => [...line].length));
      x2 = Math.max(x2, x1 + Math.max(160, longest * size * 0.62));
      y2 = Math.max(y2, y1 + Math.max(1.6 * size, lines.length * size * 1.28));
    }
    const strokeField = document.getElementById('strokeColor');
    const fillField = document.getElementById('fillColor');
    const look = {
      stroke: data.stroke || strokeField?.value || PALETTE_DEFAULTS.stroke,
      fill: data.fill || fillField?.value || PALETTE_DEFAULTS.fill,
      alpha: numberOr(data.alpha, MARK_OPACITY),
      lineWidth: numberOr(data.lineWidth, MARK_LINE_WIDTH),
      fontFamily: data.fontFamily || DEFAULT_FONT_FAMILY,
      fontSize: size,
    };
    editor.objectList.push(buildMark(kind, { x1, y1, x2, y2 }, look, { text: t, rotation: numberOr(data.rotation, 0) }));
    editor.selectedIndex = editor.objectList.length - 1;
  }
  closeEditorElement();
  redrawCanvas();
  setStatus(t ? 'Text committed' : 'Text discarded');
}

export function cancelActiveText() {
  if (!editor.activeTextEditor) {
    removeStrayTextEditors();
    return;
  }
  closeEditorElement();
  setStatus('Text canceled');
  redrawCanvas();
}

export function finishActiveText() {
  const el = editor.activeTextEditor;
  if (!el) {
    removeStrayTextEditors();
  } else if (!textEditorText(el)) {
    cancelActiveText();
  } else {
    commitActiveText();
  }
}

// --- dragging the editor ----------------------------------------------------------------------

export function beginTextDrag(event) {
  const el = editor.activeTextEditor;
  if (!el) return;
  event.preventDefault();
  event.stopPropagation();
  const r = el.getBoundingClientRect();
  textDragGrab = { dx: event.clientX - r.left, dy: event.clientY - r.top, pointerId: event.pointerId, target: event.currentTarget };
  capturePointer(event.currentTarget, event.pointerId);
}

export function moveTextDrag(event) {
  const el = editor.activeTextEditor;
  const canvas = canvasEl();
  if (!el || !textDragGrab || !canvas || event.pointerId !== textDragGrab.pointerId) return;
  event.preventDefault();
  event.stopPropagation();
  const c = canvas.getBoundingClientRect();
  const e = el.getBoundingClientRect();
  let left = event.clientX - textDragGrab.dx;
  let top = event.clientY - textDragGrab.dy;
  // Kept inside the canvas; an editor larger than the canvas sticks to its top-left.
  left = Math.max(c.left, Math.min(left, c.right - e.width));
  top = Math.max(c.top, Math.min(top, c.bottom - e.height));
  el.style.left = `${left}px`;
  el.style.top = `${top}px`;
  if (c.width && c.height) {
    const data = el.dataset;
    const nx = ((left - c.left) * canvas.width) / c.width;
    const ny = ((top - c.top) * canvas.height) / c.height;
    const oldX1 = numberOr(data.x1, 0);
    const oldY1 = numberOr(data.y1, 0);
    data.x2 = String(numberOr(data.x2, oldX1) + nx - oldX1);
    data.y2 = String(numberOr(data.y2, oldY1) + ny - oldY1);
    data.x1 = String(nx);
    data.y1 = String(ny);
  }
  syncTextToolbar();
}

export function endTextDrag(event) {
  const grab = textDragGrab;
  textDragGrab = null;
  if (!grab) return;
  try {
    grab.target?.releasePointerCapture(event?.pointerId ?? grab.pointerId);
  } catch {
    // Already released by the engine.
  }
}

// --- start-up ---------------------------------------------------------------------------------

export function onWindowResizeEditor() {
  fitEditorCanvas();
  syncTextToolbar();
}

// Capture phase: an open editor is finished before the press reaches its target, except for
// presses in the editor, the text palette, the text toolbar and on Undo (which cancels it).
export function onDocumentPressFinishText(event) {
  if (!editor.activeTextEditor) return;
  const target = event.target;
  if (target instanceof Element && target.closest('.text-editor, #textPalette, #runtimeTextToolbar, #undoBtn')) return;
  finishActiveText();
}

export function initTextEditing() {
  window.addEventListener('resize', onWindowResizeEditor);
  document.addEventListener('pointerdown', onDocumentPressFinishText, true);
  editor.activeTextEditor = null;
  textDragGrab = null;
  // The hidden text palette only supplies the font list and defaults; it lives at the end of
  // the body, out of the workspace, and is never shown.
  const palette = document.getElementById('textPalette');
  if (palette) {
    palette.hidden = true;
    if (palette.parentElement !== document.body) document.body.appendChild(palette);
  }
  setTextToolbarHandlers({
    commit: commitActiveText, beginDrag: beginTextDrag, moveDrag: moveTextDrag, endDrag: endTextDrag,
  });
  ensureTextToolbar();
  onStyleInput(applyStyleToTextEditor);
  removeStrayTextEditors();
}
