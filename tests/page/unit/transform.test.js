import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  moveObjectBy, resizeObjectByHandle, applyTransformStep, copyObject, addStrokePoint,
} from '../../../page/editor/transform.js';
import { rotateHandle, rotatedCornerHandles } from '../../../page/editor/marks.js';

const style = { stroke: '#ffffff', fill: '#000000', alpha: 0, lineWidth: 2, fontFamily: 'Segoe UI', fontSize: 28, rotation: 0, shadow: false };
const corners = (o) => [o.x1, o.y1, o.x2, o.y2];

test('resizing moves the grabbed corner and keeps the opposite one, never below 16', () => {
  const cases = [
    // [type, corners, handle, pointer, expected corners]
    ['rect', [200, 150, 100, 50], 'nw', { x: 80, y: 30 }, [200, 150, 80, 30]],
    ['rect', [0, 0, 100, 50], 'se', { x: -50, y: -50 }, [0, 0, 16, 16]],
    ['rect', [0, 0, 100, 50], 'ne', { x: 140, y: 10 }, [0, 10, 140, 50]],
    ['rect', [0, 0, 100, 50], 'sw', { x: 90, y: 80 }, [84, 0, 100, 80]],
    ['arrow', [0, 50, 100, 50], 'se', { x: 100, y: 50 }, [0, 50, 100, 66]],
    ['arrow', [0, 50, 100, 50], 'nw', { x: 0, y: 50 }, [0, 34, 100, 50]],
    ['arrow', [100, 80, 0, 20], 'se', { x: 120, y: 100 }, [120, 100, 0, 20]], // keeps direction
    ['rect', [0, 0, 100, 50], 'rotate', { x: 500, y: 500 }, [0, 0, 100, 50]],
  ];
  for (const [type, [x1, y1, x2, y2], handle, p, expected] of cases) {
    const obj = { ...style, type, x1, y1, x2, y2 };
    resizeObjectByHandle(obj, handle, p);
    assert.deepEqual(corners(obj), expected, `${type} ${handle}`);
  }
});

test('a turned image layer is resized in its own frame', () => {
  const layer = { ...style, type: 'image', x1: 0, y1: 0, x2: 100, y2: 100, rotation: Math.PI / 2 };
  const se = rotatedCornerHandles(layer).find((h) => h.name === 'se');
  assert.ok(Math.abs(se.x - 0) < 1e-9 && Math.abs(se.y - 100) < 1e-9);
  resizeObjectByHandle(layer, 'se', { x: -10, y: 110 });
  const got = corners(layer);
  [0, 0, 110, 110].forEach((v, i) => assert.ok(Math.abs(got[i] - v) < 1e-9, `corner ${i}: ${got[i]}`));
  assert.equal(layer.rotation, Math.PI / 2);
});

test('moving shifts the corners and builds a new list of points', () => {
  const points = [{ x: 1, y: 2 }, { x: 5, y: 6 }];
  const stroke = { ...style, type: 'pencil', x1: 1, y1: 2, x2: 5, y2: 6, points };
  moveObjectBy(stroke, -10, 20);
  assert.deepEqual(corners(stroke), [-9, 22, -5, 26]);
  assert.deepEqual(stroke.points, [{ x: -9, y: 22 }, { x: -5, y: 26 }]);
  assert.deepEqual(points, [{ x: 1, y: 2 }, { x: 5, y: 6 }]);
});

test('a quarter turn by the knob adds pi/2; back at the press point the layer is as it was', () => {
  const layer = { ...style, type: 'image', x1: 0, y1: 0, x2: 100, y2: 100, rotation: 0.3 };
  const original = copyObject(layer);
  const knob = rotateHandle(layer);
  const grab = { point: { x: knob.x, y: knob.y }, handle: 'rotate', original };
  // The knob sits straight up from the centre turned by 0.3; a quarter turn clockwise on screen.
  const quarter = { x: 50 + 84 * Math.cos(0.3), y: 50 + 84 * Math.sin(0.3) };
  applyTransformStep(layer, 'rotate', grab, quarter);
  assert.ok(Math.abs(layer.rotation - (0.3 + Math.PI / 2)) < 1e-12, String(layer.rotation));
  applyTransformStep(layer, 'rotate', grab, { x: 3, y: 200 });
  applyTransformStep(layer, 'rotate', grab, grab.point);
  assert.deepEqual(layer, original);
});

test('every drag step starts from the copy taken at the press', () => {
  const obj = { ...style, type: 'rect', x1: 10, y1: 10, x2: 50, y2: 40 };
  const moveGrab = { point: { x: 20, y: 20 }, handle: null, original: copyObject(obj) };
  applyTransformStep(obj, 'move', moveGrab, { x: 25, y: 30 });
  applyTransformStep(obj, 'move', moveGrab, { x: 21, y: 19 });
  assert.deepEqual(corners(obj), [11, 9, 51, 39]);
  applyTransformStep(obj, 'move', moveGrab, moveGrab.point);
  assert.deepEqual(obj, moveGrab.original);
  const resizeGrab = { point: { x: 50, y: 40 }, handle: 'se', original: copyObject(obj) };
  applyTransformStep(obj, 'resize', resizeGrab, { x: 0, y: 0 });
  applyTransformStep(obj, 'resize', resizeGrab, { x: 70, y: 60 });
  assert.deepEqual(corners(obj), [10, 10, 70, 60]);
});

test('freehand strokes keep only points 1.5 pixels from the last one kept', () => {
  const points = [];
  const kept = [[0, 0], [1, 0], [1.5, 0], [2.5, 0], [2.9, 0], [3, 0], [3, 1.4], [3.9, 1.2]]
    .map(([x, y]) => addStrokePoint(points, { x, y }));
  assert.deepEqual(kept, [true, false, true, false, false, true, false, true]);
  assert.deepEqual(points, [{ x: 0, y: 0 }, { x: 1.5, y: 0 }, { x: 3, y: 0 }, { x: 3.9, y: 1.2 }]);
});
