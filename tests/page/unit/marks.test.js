import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  objectBounds, objectCenter, toObjectFrame, cornerHandles, rotatedCornerHandles, rotateHandle,
} from '../../../page/editor/marks.js';
import { pointsBounds, rotatePoint } from '../../../page/editor/geometry.js';

const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} != ${b}`);
const nearPoint = (p, q) => { near(p.x, q.x); near(p.y, q.y); };

test('bounds of boxes drawn any way round, and of strokes grown by their width', () => {
  assert.deepEqual(objectBounds({ type: 'rect', x1: 50, y1: 40, x2: 10, y2: 20 }), { x: 10, y: 20, w: 40, h: 20 });
  const stroke = { type: 'pencil', x1: 0, y1: 0, x2: 0, y2: 0, lineWidth: 4, points: [{ x: 10, y: 10 }, { x: 30, y: 15 }] };
  assert.deepEqual(objectBounds(stroke), { x: 2, y: 2, w: 36, h: 21 });
  assert.deepEqual(objectBounds({ ...stroke, lineWidth: 0 }), { x: 4, y: 4, w: 32, h: 17 });
  assert.deepEqual(pointsBounds([{ x: 5, y: 5 }]), { x: 5, y: 5, w: 1, h: 1 });
  assert.deepEqual(pointsBounds([], { x: 1, y: 2, w: 3, h: 4 }), { x: 1, y: 2, w: 3, h: 4 });
  assert.deepEqual(pointsBounds([]), { x: 0, y: 0, w: 0, h: 0 });
});

test('handles sit on the corners and turn with the object', () => {
  const box = { type: 'image', x1: 0, y1: 0, x2: 100, y2: 50, rotation: 0 };
  assert.deepEqual(cornerHandles(box).map((h) => [h.name, h.x, h.y]),
    [['nw', 0, 0], ['ne', 100, 0], ['sw', 0, 50], ['se', 100, 50]]);
  assert.deepEqual(rotatedCornerHandles(box).map((h) => h.name), ['nw', 'ne', 'se', 'sw']);
  assert.deepEqual(rotateHandle(box), { name: 'rotate', x: 50, y: -34 });

  const turned = { ...box, rotation: Math.PI / 2 };
  assert.deepEqual(objectCenter(turned), { x: 50, y: 25 });
  const [nw, ne, se, sw] = rotatedCornerHandles(turned);
  nearPoint(nw, { x: 75, y: -25 });
  nearPoint(ne, { x: 75, y: 75 });
  nearPoint(se, { x: 25, y: 75 });
  nearPoint(sw, { x: 25, y: -25 });
  // A quarter turn clockwise puts the knob 59 pixels right of the centre.
  nearPoint(rotateHandle(turned), { x: 109, y: 25 });
  nearPoint(toObjectFrame({ x: 109, y: 25 }, turned), { x: 50, y: -34 });
  nearPoint(rotatePoint({ x: 1, y: 0 }, { x: 0, y: 0 }, Math.PI / 2), { x: 0, y: 1 });
});
