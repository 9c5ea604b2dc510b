// Hit testing of editor objects: which object, and which of its handles, lies under a point.
// Pure: points and objects in canvas pixels; the decoration ratio r (canvas pixels per CSS
// pixel) is passed in, so handle tolerances look the same on screen whatever the fit.
import { unitOf } from './units/index.js';
import { cornerHandles, rotatedCornerHandles, rotateHandle, handlesOf } from './marks.js';
import { handleTolerance, rotateKnobTolerance } from './geometry.js';

export function hitRotateHandle(obj, p, r = 1) {
  const knob = rotateHandle(obj);
  return Math.hypot(p.x - knob.x, p.y - knob.y) <= rotateKnobTolerance(r);
}

// The handle of obj under p, or null. Kinds with no handles can be moved, not resized.
export function handleAtPoint(obj, p, r = 1) {
  const kind = handlesOf(obj);
  if (kind === 'none') return null;
  const t = handleTolerance(r);
  let handles;
  if (kind === 'corners+knob') {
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
  return unitOf(obj.type)?.hit(obj, p) ?? false;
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
