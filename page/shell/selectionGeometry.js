// Arithmetic of the selection stage, free of the DOM. Stage pixels are CSS pixels of the
// window; screenshot pixels are the captured display's physical pixels.

// A crop must be at least this many screenshot pixels each way.
export const MIN_CROP_SIZE = 8;

// Where the screenshot is drawn on a stage of cw x ch: as large as fits, centred.
export function computeSelectionFit(cw, ch, iw, ih) {
  const scale = Math.min(cw / iw, ch / ih);
  const dw = iw * scale;
  const dh = ih * scale;
  return { scale, dx: (cw - dw) / 2, dy: (ch - dh) / 2, dw, dh, iw, ih };
}

// The dragged rectangle with its corners ordered, not clamped.
export function selectionBox(sel) {
  return {
    left: Math.min(sel.x1, sel.x2),
    top: Math.min(sel.y1, sel.y2),
    width: Math.abs(sel.x2 - sel.x1),
    height: Math.abs(sel.y2 - sel.y1),
  };
}

// The selection in screenshot pixels, cut to the drawn picture. Width and height are rounded on
// their own (not from the rounded edges) so the label and the crop agree with the drag's size.
// A selection that misses the picture gives a width or height of zero or less.
export function selectionToCropRect(sel, fit) {
  const left = Math.max(fit.dx, Math.min(sel.x1, sel.x2));
  const top = Math.max(fit.dy, Math.min(sel.y1, sel.y2));
  const right = Math.min(fit.dx + fit.dw, Math.max(sel.x1, sel.x2));
  const bottom = Math.min(fit.dy + fit.dh, Math.max(sel.y1, sel.y2));
  return {
    x: Math.round((left - fit.dx) / fit.scale),
    y: Math.round((top - fit.dy) / fit.scale),
    w: Math.round((right - left) / fit.scale),
    h: Math.round((bottom - top) / fit.scale),
  };
}

export function isCropLargeEnough(crop) {
  return crop.w >= MIN_CROP_SIZE && crop.h >= MIN_CROP_SIZE;
}

export function cropSizeLabel(crop) {
  return `${crop.w} \u00d7 ${crop.h}`;
}
