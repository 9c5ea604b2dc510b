// Arithmetic of image layers and of the window's drop records; no DOM access.

// A new layer takes at most this share of the canvas along each side, written as a whole
// percentage so that the products below stay exact for whole-pixel sizes.
const FIT_PERCENT = 38;
const MIN_SIDE = 24;

// The rectangle of a w x h picture placed on a W x H canvas: shrunk (never enlarged) to fit into
// 38 % of the canvas each way, each side at least 24 pixels, centred. Rounding is to the nearest
// integer with halves going up, which is what Math.round does.
export function fitImageLayer(canvasWidth, canvasHeight, pictureWidth, pictureHeight) {
  const W = canvasWidth;
  const H = canvasHeight;
  const w = pictureWidth;
  const h = pictureHeight;
  let width = w;
  let height = h;
  if (w > 0 && h > 0) {
    // w x f and h x f with f = min(1, 0.38 W / w, 0.38 H / h), each side computed from one
    // quotient of whole numbers, so a side that is exactly a half is not nudged below it.
    width = Math.min(w, (FIT_PERCENT * W) / 100, (FIT_PERCENT * H * w) / (100 * h));
    height = Math.min(h, (FIT_PERCENT * W * h) / (100 * w), (FIT_PERCENT * H) / 100);
  }
  width = Math.max(MIN_SIDE, Math.round(width));
  height = Math.max(MIN_SIDE, Math.round(height));
  const x1 = Math.round((W - width) / 2);
  const y1 = Math.round((H - height) / 2);
  return { x1, y1, x2: x1 + width, y2: y1 + height };
}

// The first dropped path of a window drop record: its `paths` list, or the record itself when
// it is a list of paths. Further paths are ignored.
export function firstDropPath(payload) {
  if (!payload) return null;
  if (Array.isArray(payload.paths) && payload.paths.length > 0) return payload.paths[0];
  if (Array.isArray(payload) && payload.length > 0) return payload[0];
  return null;
}

// The last component of a path in either separator style ("" when it ends in a separator).
export function pathBaseName(path) {
  const text = String(path ?? '');
  const cut = Math.max(text.lastIndexOf('/'), text.lastIndexOf('\\'));
  return text.slice(cut + 1);
}
