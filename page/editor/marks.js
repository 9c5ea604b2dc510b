// What every mark has, asked of its kind's unit: its bounds, its handles and where it paints.
// Pure: marks and points in canvas pixels.
import { unitOf } from './units/index.js';
import {
  cornerBox, boxCenter, toBoxFrame, boxCorners, turnedBoxCorners, boxKnob, selectionDecorationSizes,
  grownPointsRect,
} from './geometry.js';

// A mark of a kind no unit knows is bounded by its corners and draws nothing.
export function objectBounds(obj) {
  return unitOf(obj.type)?.bounds(obj) ?? cornerBox(obj);
}

export function objectCenter(obj) {
  return boxCenter(objectBounds(obj));
}

// The point in the object's own, unturned frame.
export function toObjectFrame(point, obj) {
  return toBoxFrame(point, objectBounds(obj), obj.rotation);
}

export function cornerHandles(obj) {
  return boxCorners(objectBounds(obj));
}

// The corners in outline order (clockwise), each turned with the object.
export function rotatedCornerHandles(obj) {
  return turnedBoxCorners(objectBounds(obj), obj.rotation);
}

export function rotateHandle(obj) {
  return boxKnob(objectBounds(obj), obj.rotation);
}

// 'none' (moved only), 'corners' (moved and resized) or 'corners+knob' (turned too).
export function handlesOf(obj) {
  return unitOf(obj.type)?.handles ?? 'corners';
}

// Kinds with the knob get the turned frame; every other object gets the plain box decoration.
export function hasRotateKnob(obj) {
  return !!obj && handlesOf(obj) === 'corners+knob';
}

// A whole-pixel rectangle {x, y, w, h} in canvas pixels outside which drawing the object leaves
// no paint: its stroke, arrow barbs, shadow and, when selected, its decoration at decoration
// ratio r. Null when the object's paint cannot be bounded this way (text may run past its box).
// The margins are generous: too large only repaints a little more, too small would leave stale
// pixels behind.
export function paintedExtent(obj, { selected = false, ratio = 1 } = {}) {
  if (!obj) return null;
  let margin = unitOf(obj.type)?.paintMargin(obj) ?? null;
  if (margin === null) return null;
  const points = rotatedCornerHandles(obj).map((p) => ({ x: p.x, y: p.y }));
  if (selected) {
    const sizes = selectionDecorationSizes(ratio);
    margin = Math.max(margin, sizes.handleSide + 2 * sizes.lineWidth + 4);
    if (hasRotateKnob(obj)) {
      points.push(rotateHandle(obj));
      margin = Math.max(margin, sizes.knobRadius + sizes.glyphSize + 2 * sizes.lineWidth + 4);
    }
  }
  return grownPointsRect(points, margin);
}
