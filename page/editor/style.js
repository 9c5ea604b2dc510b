// The drawing style: the stored palette, the style values derived from it, and the one home of
// the editor's look constants (font family, size and line height, the selection frame's colours).
// No DOM here.

export const PALETTE_STORAGE_KEY = 'lumarelloPaletteConfig';

export const PALETTE_DEFAULTS = Object.freeze({
  stroke: '#ffffff',
  fill: '#000000',
  alpha: '35',
  lineWidth: '4',
});

export const DEFAULT_FONT_FAMILY = 'Segoe UI';
export const DEFAULT_FONT_SIZE = 28;
// The families the text palette offers, the default first.
export const FONT_FAMILIES = Object.freeze([
  DEFAULT_FONT_FAMILY, 'Arial', 'Verdana', 'Tahoma', 'Times New Roman',
  'Courier New', 'Impact', 'Georgia', 'Trebuchet MS', 'Consolas',
]);
// A mark without a line width of its own is drawn, grabbed and framed as this wide; one
// without an opacity of its own is seen through at the palette's default opacity.
export const MARK_LINE_WIDTH = 2;
export const MARK_OPACITY = Number(PALETTE_DEFAULTS.alpha) / 100;
// Text lines advance by this many font sizes, in the editor and in the drawn mark alike.
export const LINE_HEIGHT = 1.25;
// The font of the page's own labels drawn on a canvas: the rotate knob's glyph, the selection
// stage's size label, the upload test picture's text.
export const UI_FONT_FAMILIES = `${DEFAULT_FONT_FAMILY}, Arial`;

// The selection frame and its handles; the frame colour also draws the capture stage's frame
// and the upload test picture's plate.
export const FRAME_COLOR = '#45dcff';
export const HANDLE_FILL = '#071018';
export const HANDLE_OUTLINE = '#eaffff';

const HEX_COLOUR = /^#[0-9a-f]{6}$/i;

function colourOr(value, fallback) {
  return typeof value === 'string' && HEX_COLOUR.test(value) ? value : fallback;
}

// Numbers and numeric texts are kept as text; null, booleans, blank texts and anything that
// is no finite number are bad values and give the default.
function numberTextOr(value, fallback) {
  if (typeof value === 'number') return Number.isFinite(value) ? String(value) : fallback;
  if (typeof value === 'string' && value.trim() !== '' && Number.isFinite(Number(value))) return value;
  return fallback;
}

// The stored text (null when nothing is stored) as a palette with every bad value replaced by
// its default. Values are not clamped: the fields apply their own rules.
export function parsePaletteConfig(text) {
  let stored;
  try {
    stored = JSON.parse(text ?? '{}');
  } catch {
    stored = null;
  }
  if (stored === null || typeof stored !== 'object' || Array.isArray(stored)) return { ...PALETTE_DEFAULTS };
  return {
    stroke: colourOr(stored.stroke, PALETTE_DEFAULTS.stroke),
    fill: colourOr(stored.fill, PALETTE_DEFAULTS.fill),
    alpha: numberTextOr(stored.alpha, PALETTE_DEFAULTS.alpha),
    lineWidth: numberTextOr(stored.lineWidth, PALETTE_DEFAULTS.lineWidth),
  };
}

// The stored form of the four field values, in key order; an empty field is stored as its default.
export function serializePaletteConfig(values) {
  const text = (key) => {
    const value = values?.[key];
    return value === undefined || value === null || value === '' ? PALETTE_DEFAULTS[key] : String(value);
  };
  return JSON.stringify({ stroke: text('stroke'), fill: text('fill'), alpha: text('alpha'), lineWidth: text('lineWidth') });
}

// The style of a new mark from the raw field values (texts as the fields hold them).
export function styleSnapshotFrom({ stroke, fill, alpha, lineWidth, fontFamily, fontSize }) {
  return {
    stroke: stroke ?? PALETTE_DEFAULTS.stroke,
    fill: fill ?? PALETTE_DEFAULTS.fill,
    alpha: Number(alpha ?? PALETTE_DEFAULTS.alpha) / 100,
    lineWidth: Number(lineWidth ?? PALETTE_DEFAULTS.lineWidth),
    fontFamily: fontFamily || DEFAULT_FONT_FAMILY,
    fontSize: Number(fontSize) || DEFAULT_FONT_SIZE,
  };
}

// "#rrggbb" and an opacity as a CSS colour, "rgba(r,g,b,a)" without spaces.
export function hexToRgba(hex, alpha) {
  const digits = String(hex).replace('#', '');
  const channel = (i) => parseInt(digits.slice(i, i + 2), 16);
  return `rgba(${channel(0)},${channel(2)},${channel(4)},${alpha})`;
}
