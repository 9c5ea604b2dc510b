// The drawing palette's four toolbar fields and the hidden text palette's font defaults: the
// style every new mark and text editor takes, remembered in local storage on every input.
import {
  PALETTE_STORAGE_KEY, PALETTE_DEFAULTS, DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE,
  parsePaletteConfig, serializePaletteConfig, styleSnapshotFrom,
} from './style.js';

const FIELDS = { stroke: 'strokeColor', fill: 'fillColor', alpha: 'alpha', lineWidth: 'lineWidth' };

function field(id) {
  return document.getElementById(id);
}

export function readPaletteConfig() {
  let text = null;
  try {
    text = localStorage.getItem(PALETTE_STORAGE_KEY);
  } catch {
    // Unreadable storage counts as nothing stored.
  }
  return parsePaletteConfig(text);
}

export function savePaletteConfig() {
  const values = {};
  for (const [key, id] of Object.entries(FIELDS)) values[key] = field(id)?.value ?? PALETTE_DEFAULTS[key];
  try {
    localStorage.setItem(PALETTE_STORAGE_KEY, serializePaletteConfig(values));
  } catch {
    // The palette still applies for this run when it cannot be stored.
  }
}

export function applyStoredPalette() {
  const config = readPaletteConfig();
  for (const [key, id] of Object.entries(FIELDS)) {
    const input = field(id);
    if (input) input.value = config[key];
  }
}

// Called after every stored change of the style, in the order registered.
const styleListeners = [];

export function onStyleInput(listener) {
  styleListeners.push(listener);
}

// A style field changed: the palette is stored and the listeners hear of it.
export function styleChanged() {
  savePaletteConfig();
  for (const listener of styleListeners) listener();
}

export function wirePaletteControls() {
  for (const id of Object.values(FIELDS)) field(id)?.addEventListener('input', styleChanged);
}

export function readCurrentStyle() {
  return styleSnapshotFrom({
    stroke: field(FIELDS.stroke)?.value,
    fill: field(FIELDS.fill)?.value,
    alpha: field(FIELDS.alpha)?.value,
    lineWidth: field(FIELDS.lineWidth)?.value,
    fontFamily: field('floatFontFamily')?.value,
    fontSize: field('floatFontSize')?.value,
  });
}

export function ensureFontDefaults() {
  const family = field('floatFontFamily');
  const size = field('floatFontSize');
  if (family && !family.value) family.value = DEFAULT_FONT_FAMILY;
  if (size && !size.value) size.value = String(DEFAULT_FONT_SIZE);
}
