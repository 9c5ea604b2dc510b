// Moving, resizing and rotating editor objects, and the stroke point rule. Pure: objects and
// points in canvas pixels. Every drag step starts again from the copy taken at the press, so
// pointer moves never accumulate error. Only kinds bounded by their two corners turn, so a
// turned object turns about the middle of its corners.
import { cornerBox, boxCenter, toBoxFrame } from './geometry.js';

// Smallest width or height a resized edge may leave.
export const MIN_RESIZE = 16;
// Freehand strokes keep only points at least this far from the last one kept.
export const STROKE_POINT_SPACING = 1.5;

// A copy of every field; a points list is shared, since moving builds a new one.
export function copyObject(obj) {
  return { ...obj };
}

export function restoreObject(obj, original) {
  Object.assign(obj, original);
}

export function moveObjectBy(obj, dx, dy) {
  obj.x1 += dx;
  obj.y1 += dy;
  obj.x2 += dx;
  obj.y2 += dy;
  if (Array.isArray(obj.points)) obj.points = obj.points.map((pt) => ({ x: pt.x + dx, y: pt.y + dy }));
}

// Moves the edges that the handle's letters name to p, keeping the opposite edges; the box
// never gets narrower or lower than MIN_RESIZE along a moved edge. Whichever corner field
// holds an edge takes its new value, so an arrow keeps its direction. A turned object is
// resized in its own frame.
export function resizeObjectByHandle(obj, handle, p) {
  if (!handle || handle === 'rotate') return;
  const q = obj.rotation ? toBoxFrame(p, cornerBox(obj), obj.rotation) : p;
  const topKey = obj.y1 <= obj.y2 ? 'y1' : 'y2';
  const bottomKey = topKey === 'y1' ? 'y2' : 'y1';
  const leftKey = obj.x1 <= obj.x2 ? 'x1' : 'x2';
  const rightKey = leftKey === 'x1' ? 'x2' : 'x1';
  const top = obj[topKey];
  const bottom = obj[bottomKey];
  const left = obj[leftKey];
  const right = obj[rightKey];
  if (handle.includes('n')) obj[topKey] = Math.min(q.y, bottom - MIN_RESIZE);
  if (handle.includes('s')) obj[bottomKey] = Math.max(q.y, top + MIN_RESIZE);
  if (handle.includes('w')) obj[leftKey] = Math.min(q.x, right - MIN_RESIZE);
  if (handle.includes('e')) obj[rightKey] = Math.max(q.x, left + MIN_RESIZE);
}

// The rotation for the pointer at p, from the object as it was at the press. The turn is
// added as one difference, so p equal to the press point gives back the original exactly.
export function rotationFromGrab(original, pressPoint, p) {
  const c = boxCenter(cornerBox(original));
  const turn = Math.atan2(p.y - c.y, p.x - c.x) - Math.atan2(pressPoint.y - c.y, pressPoint.x - c.x);
  return (original.rotation || 0) + turn;
}

// One drag step of a transform: the object takes back its state at the press, then the
// transform for the pointer at p is applied.
export function applyTransformStep(obj, kind, grab, p) {
  restoreObject(obj, grab.original);
  if (kind === 'move') {
    moveObjectBy(obj, p.x - grab.point.x, p.y - grab.point.y);
  } else if (kind === 'resize') {
    resizeObjectByHandle(obj, grab.handle, p);
  } else if (kind === 'rotate') {
    obj.rotation = rotationFromGrab(grab.original, grab.point, p);
  }
}

// Appends p to a freehand stroke's points when the list is empty or p is far enough from the
// last point kept; tells whether it was kept.
export function addStrokePoint(points, p) {
  const last = points[points.length - 1];
  if (last && Math.hypot(p.x - last.x, p.y - last.y) < STROKE_POINT_SPACING) return false;
  points.push({ x: p.x, y: p.y });
  return true;
}
