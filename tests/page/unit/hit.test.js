import { test } from 'node:test';
import assert from 'node:assert/strict';
import { hitObject, handleAtPoint, hitRotateHandle, pickObjectIn } from '../../../page/editor/hit.js';
import { arrowBarbs, distanceToSegment, distanceToPolyline } from '../../../page/editor/geometry.js';

const style = { stroke: '#ffffff', fill: '#000000', alpha: 0, lineWidth: 2, fontFamily: 'Segoe UI', fontSize: 28, rotation: 0, shadow: false };
const box = (x1, y1, x2, y2, more = {}) => ({ type: 'rect', x1, y1, x2, y2, ...style, ...more });

test('distances to segments and polylines', () => {
  assert.equal(distanceToSegment({ x: 3, y: 4 }, { x: 0, y: 0 }, { x: 0, y: 0 }), 5);
  assert.equal(distanceToSegment({ x: 5, y: 7 }, { x: 0, y: 0 }, { x: 10, y: 0 }), 7);
  assert.equal(distanceToSegment({ x: 13, y: 4 }, { x: 0, y: 0 }, { x: 10, y: 0 }), 5); // past the end
  assert.equal(distanceToPolyline({ x: 0, y: 0 }, []), Infinity);
  assert.equal(distanceToPolyline({ x: 3, y: 4 }, [{ x: 0, y: 0 }]), 5);
  assert.equal(distanceToPolyline({ x: 12, y: 5 }, [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 10 }]), 2);
});

test('overlapping boxes: the later one wins, and its body covers the selected one\'s handle', () => {
  const objects = [box(0, 0, 100, 100), box(50, 50, 150, 150)];
  assert.deepEqual(pickObjectIn(objects, -1, { x: 75, y: 75 }), { index: 1, handle: null });
  assert.deepEqual(pickObjectIn(objects, 0, { x: 100, y: 100 }), { index: 1, handle: null });
  assert.deepEqual(pickObjectIn(objects, 0, { x: 1, y: 1 }), { index: 0, handle: 'nw' });
  assert.deepEqual(pickObjectIn(objects, 1, { x: 300, y: 300 }), { index: -1, handle: null });
});

test('a corner of an unselected box is its body; once selected it is a handle', () => {
  const objects = [box(200, 150, 100, 50)]; // drawn from bottom right to top left
  assert.deepEqual(pickObjectIn(objects, -1, { x: 103, y: 53 }), { index: 0, handle: null });
  assert.deepEqual(pickObjectIn(objects, 0, { x: 103, y: 53 }), { index: 0, handle: 'nw' });
  assert.deepEqual(pickObjectIn(objects, 0, { x: 197, y: 147 }), { index: 0, handle: 'se' });
});

test('handle tolerances grow with the decoration ratio', () => {
  const b = box(100, 100, 300, 300);
  const layer = { ...b, type: 'image' };
  const cases = [
    // [object, point, r, expected]
    [b, { x: 114, y: 86 }, 1, 'nw'],
    [b, { x: 115, y: 100 }, 1, null],
    [b, { x: 128, y: 72 }, 2, 'nw'],
    [b, { x: 129, y: 100 }, 2, null],
    [b, { x: 100, y: 129 }, 2, null],
    [b, { x: 272, y: 328 }, 2, 'se'],
    [layer, { x: 200, y: 66 + 36 }, 2, 'rotate'],
    [layer, { x: 200, y: 66 + 37 }, 2, null],
    [layer, { x: 200, y: 66 + 18 }, 1, 'rotate'],
    [layer, { x: 200, y: 66 + 19 }, 1, null],
    [b, { x: 200, y: 66 }, 2, null], // only image layers have the knob
  ];
  for (const [obj, p, r, expected] of cases) {
    assert.equal(handleAtPoint(obj, p, r), expected, `${obj.type} at ${p.x},${p.y} r=${r}`);
  }
  assert.equal(hitRotateHandle(layer, { x: 236, y: 66 }, 2), true);
});

test('strokes have no handles and are hit near their line', () => {
  const stroke = { ...style, type: 'pencil', x1: 0, y1: 0, x2: 100, y2: 0, lineWidth: 10, points: [{ x: 0, y: 0 }, { x: 100, y: 0 }] };
  assert.equal(handleAtPoint(stroke, { x: 0, y: 0 }), null);
  assert.equal(hitObject(stroke, { x: 50, y: 16 }), true);
  assert.equal(hitObject(stroke, { x: 50, y: 17 }), false);
  assert.equal(hitObject({ ...stroke, lineWidth: 0 }, { x: 50, y: 8 }), true);
  assert.equal(hitObject({ ...stroke, lineWidth: 0 }, { x: 50, y: 8.5 }), false);
  assert.equal(hitObject({ ...stroke, points: [] }, { x: 0, y: 0 }), false);
});

test('an arrow is its shaft: 8 pixels off it hits, a barb tip does not', () => {
  const arrow = { ...style, type: 'arrow', x1: 20, y1: 40, x2: 120, y2: 40, lineWidth: 2 };
  assert.equal(hitObject(arrow, { x: 70, y: 48 }), true);
  for (const tip of arrowBarbs(arrow.x1, arrow.y1, arrow.x2, arrow.y2)) {
    assert.ok(Math.abs(tip.y - 40) === 9);
    assert.equal(hitObject(arrow, tip), false);
  }
});

test('a turned image layer is hit inside its drawn outline only', () => {
  const layer = { ...box(100, 100, 200, 200), type: 'image', rotation: Math.PI / 4 };
  assert.equal(hitObject(layer, { x: 150, y: 88 }), true); // outside the unturned box
  assert.equal(hitObject(layer, { x: 104, y: 104 }), false); // inside the unturned box
  assert.equal(hitObject({ ...layer, rotation: 0 }, { x: 104, y: 104 }), true);
});

test('box bodies include edges, transparent fills and rounded corners', () => {
  for (const type of ['rect', 'roundrect', 'filledtext']) {
    const b = box(10, 10, 60, 40, { type });
    assert.equal(hitObject(b, { x: 10, y: 10 }), true, type);
    assert.equal(hitObject(b, { x: 60, y: 40 }), true, type);
    assert.equal(hitObject(b, { x: 60.5, y: 40 }), false, type);
  }
});

test('a plain text is grabbed over at least 80 x 32, and an empty box counts as 260 x 1.5 size', () => {
  const cases = [
    // [x2, y2, point, expected]
    [10, 10, { x: 270, y: 20 }, true],
    [10, 10, { x: 271, y: 20 }, false],
    [10, 10, { x: 20, y: 52 }, true],
    [10, 10, { x: 20, y: 53 }, false],
    [30, 20, { x: 90, y: 42 }, true],
    [30, 20, { x: 91, y: 20 }, false],
    [30, 20, { x: 20, y: 43 }, false],
    [400, 100, { x: 399, y: 99 }, true],
    [10, 10, { x: 9, y: 20 }, false],
  ];
  for (const [x2, y2, p, expected] of cases) {
    const t = { ...style, type: 'text', text: 'hi', x1: 10, y1: 10, x2, y2 };
    assert.equal(hitObject(t, p), expected, `box to ${x2},${y2} at ${p.x},${p.y}`);
  }
});
