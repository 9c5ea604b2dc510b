// Geometry of boxes, points and lines, kept free of the DOM and of the mark kinds so it can be
// reasoned about (and tested) on its own. Coordinates are canvas pixels, which are the base
// image's pixels; y grows downwards and a positive angle turns clockwise on screen.
import {
  DEFAULT_FONT_FAMILY, DEFAULT_FONT_SIZE, LINE_HEIGHT, MARK_LINE_WIDTH, MARK_OPACITY,
} from './style.js';

// Distance of the rotate knob above the middle of the top edge. Fixed in canvas pixels on
// purpose: it belongs to the object, not to the screen.
export const ROTATE_KNOB_OFFSET = 34;
export const ROUNDRECT_RADIUS = 18;
export const ARROW_BARB_LENGTH = 18;
export const SELECTION_DASH = [10, 6];
// The drop shadow of image layers that have it.
export const IMAGE_SHADOW = { color: 'rgba(0, 0, 0, 0.45)', blur: 10, dx: 4, dy: 5 };

// The normalised box between a mark's two corners (drawing box, not the hit box).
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

// Strokes are thin; their box is grown so the frame does not sit on the line itself. A stroke
// without a points list is bounded by its corners.
export function strokeBounds(obj) {
  if (!Array.isArray(obj.points)) return cornerBox(obj);
  const b = pointsBounds(obj.points, cornerBox(obj));
  const pad = Math.max(6, (obj.lineWidth || MARK_LINE_WIDTH) + 4);
  return { x: b.x - pad, y: b.y - pad, w: b.w + 2 * pad, h: b.h + 2 * pad };
}

export function boxCenter({ x, y, w, h }) {
  return { x: x + w / 2, y: y + h / 2 };
}

export function rotatePoint(point, center, angle) {
  const dx = point.x - center.x;
  const dy = point.y - center.y;
  const cos = Math.cos(angle);
  const sin = Math.sin(angle);
  return { x: center.x + dx * cos - dy * sin, y: center.y + dx * sin + dy * cos };
}

// The point in the own, unturned frame of a box turned by angle about its centre.
export function toBoxFrame(point, box, angle) {
  return rotatePoint(point, boxCenter(box), -(angle || 0));
}

export function boxCorners({ x, y, w, h }) {
  return [
    { name: 'nw', x, y },
    { name: 'ne', x: x + w, y },
    { name: 'sw', x, y: y + h },
    { name: 'se', x: x + w, y: y + h },
  ];
}

// The corners in outline order (clockwise), each turned with the box.
export function turnedBoxCorners(box, angle) {
  const { x, y, w, h } = box;
  const c = boxCenter(box);
  return [
    { name: 'nw', x, y },
    { name: 'ne', x: x + w, y },
    { name: 'se', x: x + w, y: y + h },
    { name: 'sw', x, y: y + h },
  ].map((hp) => ({ name: hp.name, ...rotatePoint(hp, c, angle || 0) }));
}

export function boxKnob(box, angle) {
  const { x, y, w } = box;
  const p = rotatePoint({ x: x + w / 2, y: y - ROTATE_KNOB_OFFSET }, boxCenter(box), angle || 0);
  return { name: 'rotate', x: p.x, y: p.y };
}

// --- distances ---------------------------------------------------------------------------------

export function distanceToSegment(p, a, b) {
  const vx = b.x - a.x;
  const vy = b.y - a.y;
  const len2 = vx * vx + vy * vy;
  if (len2 === 0) return Math.hypot(p.x - a.x, p.y - a.y);
  let u = ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2;
  u = Math.max(0, Math.min(1, u));
  return Math.hypot(p.x - (a.x + u * vx), p.y - (a.y + u * vy));
}

export function distanceToPolyline(p, points) {
  if (!points || points.length === 0) return Infinity;
  if (points.length === 1) return Math.hypot(p.x - points[0].x, p.y - points[0].y);
  let best = Infinity;
  for (let i = 1; i < points.length; i += 1) {
    best = Math.min(best, distanceToSegment(p, points[i - 1], points[i]));
  }
  return best;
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
  const a = alpha || MARK_OPACITY;
  return Math.min(1, Math.max(0.05, a));
}

export function strokeWidth(obj) {
  return Math.max(1, obj.lineWidth || MARK_LINE_WIDTH);
}

export function fontSizeOf(obj) {
  return obj.fontSize || DEFAULT_FONT_SIZE;
}

export function fontOf(obj) {
  return `${fontSizeOf(obj)}px ${obj.fontFamily || DEFAULT_FONT_FAMILY}`;
}

export function lineAdvance(fontSize) {
  return Math.round((fontSize || DEFAULT_FONT_SIZE) * LINE_HEIGHT);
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

// --- where a mark paints ---------------------------------------------------------------------

// The whole-pixel rectangle holding the points grown by margin on every side, or null when
// it is not finite.
export function grownPointsRect(points, margin) {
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
