// Geometry of editor objects, kept free of the DOM so it can be reasoned about (and tested) on
// its own. Coordinates are canvas pixels, which are the base image's pixels; y grows downwards
// and a positive angle turns clockwise on screen.

// Distance of the rotate knob above the middle of the top edge. Fixed in canvas pixels on
// purpose: it belongs to the object, not to the screen.
export const ROTATE_KNOB_OFFSET = 34;
export const ROUNDRECT_RADIUS = 18;
export const ARROW_BARB_LENGTH = 18;
export const SELECTION_DASH = [10, 6];
// The drop shadow of image layers that have it.
export const IMAGE_SHADOW = { color: 'rgba(0, 0, 0, 0.45)', blur: 10, dx: 4, dy: 5 };

// The normalised box between an object's two corners (drawing box, not the hit box).
export function cornerBox(obj) {
  return {
    x: Math.min(obj.x1, obj.x2),
    y: Math.min(obj.y1, obj.y2),
    w: Math.abs(obj.x2 - obj.x1),
    h: Math.abs(obj.y2 - obj.y1),
  };
}

export function pointsBounds(points, fallback) {
  if (!points || points.length === 0) return fallback ? { ...fallback } : { x: 0, y: 0, w: 0, h: 0 };
  let minX = Infinity;
  let minY = Infinity;
  let maxX = -Infinity;
  let maxY = -Infinity;
  for (const p of points) {
    if (p.x < minX) minX = p.x;
    if (p.y < minY) minY = p.y;
    if (p.x > maxX) maxX = p.x;
    if (p.y > maxY) maxY = p.y;
  }
  return { x: minX, y: minY, w: Math.max(1, maxX - minX), h: Math.max(1, maxY - minY) };
}

function isStroke(obj) {
  return obj.type === 'pencil' || obj.type === 'highlight';
}

export function objectBounds(obj) {
  if (isStroke(obj) && Array.isArray(obj.points)) {
    const b = pointsBounds(obj.points, cornerBox(obj));
    // Strokes are thin; grow their box so the frame does not sit on the line itself.
    const pad = Math.max(6, (obj.lineWidth || 2) + 4);
    return { x: b.x - pad, y: b.y - pad, w: b.w + 2 * pad, h: b.h + 2 * pad };
  }
  return cornerBox(obj);
}

export function objectCenter(obj) {
  const b = objectBounds(obj);
  return { x: b.x + b.w / 2, y: b.y + b.h / 2 };
}

export function rotatePoint(point, center, angle) {
  const dx = point.x - center.x;
  const dy = point.y - center.y;
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  return { x: center.x + dx * cos - dy * sin, y: center.y + dx * sin + dy * cos };
}

// The point in the object's own, unturned frame.
export function toObjectFrame(point, obj) {
  return rotatePoint(point, objectCenter(obj), -(obj.rotation || 0));
}

export function cornerHandles(obj) {
  const { x, y, w, h } = objectBounds(obj);
  return [
    { name: 'nw', x, y },
    { name: 'ne', x: x + w, y },
    { name: 'sw', x, y: y + h },
    { name: 'se', x: x + w, y: y + h },
  ];
}

// The corners in outline order (clockwise), each turned with the object.
export function rotatedCornerHandles(obj) {
  const { x, y, w, h } = objectBounds(obj);
  const c = { x: x + w / 2, y: y + h / 2 };
  const angle = obj.rotation || 0;
  return [
    { name: 'nw', x, y },
    { name: 'ne', x: x + w, y },
    { name: 'se', x: x + w, y: y + h },
    { name: 'sw', x, y: y + h },
  ].map((hp) => ({ name: hp.name, ...rotatePoint(hp, c, angle) }));
}

export function rotateHandle(obj) {
  const { x, y, w, h } = objectBounds(obj);
  const c = { x: x + w / 2, y: y + h / 2 };
  const p = rotatePoint({ x: x + w / 2, y: y - ROTATE_KNOB_OFFSET }, c, obj.rotation || 0);
  return { name: 'rotate', x: p.x, y: p.y };
}

// Only image layers carry the rotate knob; every other object gets the plain box decoration
// and can be moved and resized but not turned.
export function hasRotateKnob(obj) {
  return !!obj && obj.type === 'image';
}

// --- on-screen sizes ------------------------------------------------------------------------

// Canvas pixels per CSS pixel, horizontally. Sizes multiplied by it look the same on screen
// whatever the canvas's fit.
export function decorationRatio(pixelWidth, displayedWidth) {
  return pixelWidth / Math.max(1, displayedWidth);
}

export function selectionDecorationSizes(r) {
  const handleSide = Math.max(8, Math.round(10 * r));
  return {
    handleSide,
    lineWidth: Math.max(2, Math.round(2 * r)),
    knobRadius: 0.72 * handleSide,
    glyphSize: Math.max(10, handleSide),
    dash: SELECTION_DASH.slice(),
  };
}

// How near a press must be to a corner handle (per axis) or to the knob (straight distance).
export function handleTolerance(r) {
  return Math.max(12, Math.round(14 * r));
}

export function rotateKnobTolerance(r) {
  return Math.max(16, Math.round(18 * r));
}

// The editor canvas's CSS size inside the canvas shell: shrunk to fit, never enlarged.
export function fitCanvasDisplaySize(pixelWidth, pixelHeight, shellWidth, shellHeight) {
  const roomW = Math.max(1, shellWidth - 24);
  const roomH = Math.max(1, shellHeight - 24);
  const factor = Math.min(1, roomW / pixelWidth, roomH / pixelHeight);
  return {
    width: Math.max(1, Math.floor(pixelWidth * factor)),
    height: Math.max(1, Math.floor(pixelHeight * factor)),
  };
}

// rect: {left, top, width, height} of the canvas on screen.
export function clientToCanvasPoint(clientX, clientY, rect, pixelWidth, pixelHeight) {
  return {
    x: ((clientX - rect.left) * pixelWidth) / (rect.width || 1),
    y: ((clientY - rect.top) * pixelHeight) / (rect.height || 1),
  };
}

// --- drawing arithmetic -----------------------------------------------------------------------

export function roundRectRadius(w, h, radius) {
  return Math.max(0, Math.min(radius, w / 2, h / 2));
}

// The two barb ends of an arrow head; a head on its tail points along angle 0.
export function arrowBarbs(x1, y1, x2, y2) {
  const a = Math.atan2(y2 - y1, x2 - x1);
  const spread = Math.PI / 6;
  return [a - spread, a + spread].map((t) => ({
    x: x2 - ARROW_BARB_LENGTH * Math.cos(t),
    y: y2 - ARROW_BARB_LENGTH * Math.sin(t),
  }));
}

export function highlightOpacity(alpha) {
  const a = alpha || 0.35;
  return Math.min(1, Math.max(0.05, a));
}

export function strokeWidth(obj) {
  return Math.max(1, obj.lineWidth || 2);
}

export function fontSizeOf(obj) {
  return obj.fontSize || 28;
}

export function fontOf(obj) {
  return `${fontSizeOf(obj)}px ${obj.fontFamily || 'Segoe UI'}`;
}

export function lineAdvance(fontSize) {
  return Math.round((fontSize || 28) * 1.25);
}

export function textSourceLines(text) {
  return String(text ?? '').replace(/\r/g, '').split('\n');
}

// Wraps the lines of a text box word by word into an area of the given width. measure(text)
// gives a text's drawn width. A word wider than the area keeps its own line unbroken.
export function wrapTextLines(lines, areaWidth, measure) {
  const out = [];
  for (const source of lines) {
    let running = '';
    for (const word of source.split(' ')) {
      const candidate = running ? `${running} ${word}` : word;
      if (measure(candidate) > areaWidth && running) {
        out.push(running);
        running = word;
      } else {
        running = candidate;
      }
    }
    out.push(running);
  }
  return out;
}

export function filledTextArea(left, top, width) {
  return { x: left + 12, y: top + 10, w: Math.max(40, width - 24) };
}

// --- where an object paints ------------------------------------------------------------------

// Kinds whose paint stays near their box; text may run past its box, so it has no extent.
const EXTENT_TYPES = new Set(['rect', 'roundrect', 'arrow', 'pencil', 'highlight', 'image']);

// A whole-pixel rectangle {x, y, w, h} in canvas pixels outside which drawing the object leaves
// no paint: its stroke, arrow barbs, shadow and, when selected, its decoration at decoration
// ratio r. Null when the object's paint cannot be bounded this way. The margins are generous:
// too large only repaints a little more, too small would leave stale pixels behind.
export function paintedExtent(obj, { selected = false, ratio = 1 } = {}) {
  if (!obj || !EXTENT_TYPES.has(obj.type)) return null;
  const points = rotatedCornerHandles(obj).map((p) => ({ x: p.x, y: p.y }));
  let margin = 2 * strokeWidth(obj) + 4;
  if (obj.type === 'arrow') margin += ARROW_BARB_LENGTH;
  if (obj.type === 'image' && obj.shadow) {
    margin += 3 * IMAGE_SHADOW.blur + Math.max(Math.abs(IMAGE_SHADOW.dx), Math.abs(IMAGE_SHADOW.dy));
  }
  if (selected) {
    const sizes = selectionDecorationSizes(ratio);
    margin = Math.max(margin, sizes.handleSide + 2 * sizes.lineWidth + 4);
    if (hasRotateKnob(obj)) {
      points.push(rotateHandle(obj));
      margin = Math.max(margin, sizes.knobRadius + sizes.glyphSize + 2 * sizes.lineWidth + 4);
    }
  }
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  const left = Math.floor(Math.min(...xs) - margin);
  const top = Math.floor(Math.min(...ys) - margin);
  const right = Math.ceil(Math.max(...xs) + margin);
  const bottom = Math.ceil(Math.max(...ys) + margin);
  if (![left, top, right, bottom].every(Number.isFinite)) return null;
  return { x: left, y: top, w: right - left, h: bottom - top };
}

// The smallest rectangle holding both.
export function unionRect(a, b) {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

// The part of the rectangle inside a width x height canvas, or null when none is.
export function clampRect(r, width, height) {
  const x = Math.max(0, r.x);
  const y = Math.max(0, r.y);
  const w = Math.min(width, r.x + r.w) - x;
  const h = Math.min(height, r.y + r.h) - y;
  return w > 0 && h > 0 ? { x, y, w, h } : null;
}

export function rectsOverlap(a, b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}
