// Hit testing of editor objects: which object, and which of its handles, lies under a point.
// Pure: points and objects in canvas pixels; the decoration ratio r (canvas pixels per CSS
// pixel) is passed in, so handle tolerances look the same on screen whatever the fit.
import {
  objectBounds, toObjectFrame, cornerHandles, rotatedCornerHandles, rotateHandle,
  handleTolerance, rotateKnobTolerance,
} from './geometry.js';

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

function insideBox(p, b) {
  return p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h;
}

// Line-like marks are grabbed within a band that is never thinner than 8 pixels.
function lineTolerance(obj) {
  return Math.max(8, (obj.lineWidth || 2) + 6);
}

function framePoint(obj, p) {
  return obj.rotation ? toObjectFrame(p, obj) : p;
}

export function hitRotateHandle(obj, p, r = 1) {
  const knob = rotateHandle(obj);
  return Math.hypot(p.x - knob.x, p.y - knob.y) <= rotateKnobTolerance(r);
}

// The handle of obj under p, or null. Strokes have none: they can be moved, not resized.
export function handleAtPoint(obj, p, r = 1) {
  if (obj.type === 'pencil' || obj.type === 'highlight') return null;
  const t = handleTolerance(r);
  let handles;
  if (obj.type === 'image') {
    if (hitRotateHandle(obj, p, r)) return 'rotate';
    handles = rotatedCornerHandles(obj);
  } else {
    handles = cornerHandles(obj);
  }
  for (const h of handles) {
    if (Math.abs(p.x - h.x) <= t && Math.abs(p.y - h.y) <= t) return h.name;
  }
  return null;
}

// Whether p lies on the body of obj. Tolerances are canvas pixels, not scaled with the display.
export function hitObject(obj, p) {
  const b = objectBounds(obj);
  switch (obj.type) {
    case 'image':
      return insideBox(toObjectFrame(p, obj), b);
    case 'rect':
    case 'roundrect':
    case 'filledtext':
      return insideBox(framePoint(obj, p), b);
    case 'text': {
      // A plain text's stored box may be empty; it is still grabbed over a usable area.
      const w = b.w === 0 ? 260 : b.w;
      const h = b.h === 0 ? 1.5 * (obj.fontSize || 28) : b.h;
      return insideBox(framePoint(obj, p), { x: obj.x1, y: obj.y1, w: Math.max(80, w), h: Math.max(32, h) });
    }
    case 'pencil':
    case 'highlight':
      return distanceToPolyline(p, obj.points) <= lineTolerance(obj);
    case 'arrow':
      return distanceToSegment(p, { x: obj.x1, y: obj.y1 }, { x: obj.x2, y: obj.y2 }) <= lineTolerance(obj);
    default:
      return false;
  }
}

// Topmost first; only the selected object has handles, and they beat the bodies below it.
export function pickObjectIn(objects, selectedIndex, p, r = 1) {
  for (let i = objects.length - 1; i >= 0; i -= 1) {
    const obj = objects[i];
    if (i === selectedIndex) {
      const handle = handleAtPoint(obj, p, r);
      if (handle) return { index: i, handle };
    }
    if (hitObject(obj, p)) return { index: i, handle: null };
  }
  return { index: -1, handle: null };
}
