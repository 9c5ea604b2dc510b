import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  pointsBounds, rotatePoint, selectionDecorationSizes, handleTolerance,
  rotateKnobTolerance, decorationRatio, fitCanvasDisplaySize, clientToCanvasPoint,
  roundRectRadius, arrowBarbs, highlightOpacity, strokeWidth, lineAdvance, textSourceLines,
  wrapTextLines,
} from '../../../page/editor/geometry.js';
import {
  objectBounds, objectCenter, toObjectFrame, cornerHandles, rotatedCornerHandles, rotateHandle,
} from '../../../page/editor/marks.js';

const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} != ${b}`);
const nearPoint = (p, q) => { near(p.x, q.x); near(p.y, q.y); };

test('the canvas is shrunk into the shell less 24 pixels and never enlarged', () => {
  const cases = [
    [[4000, 3000, 1156, 704], { width: 906, height: 680 }],
    [[800, 600, 1156, 704], { width: 800, height: 600 }],
    [[1132, 680, 1156, 704], { width: 1132, height: 680 }],
    [[500, 500, 10, 10], { width: 1, height: 1 }],
  ];
  for (const [args, want] of cases) assert.deepEqual(fitCanvasDisplaySize(...args), want, String(args));
});

test('decoration sizes follow the ratio of canvas to screen pixels', () => {
  assert.equal(decorationRatio(2000, 1000), 2);
  assert.equal(decorationRatio(300, 0), 300);
  const half = selectionDecorationSizes(2);
  assert.equal(half.handleSide, 20);
  assert.equal(half.lineWidth, 4);
  near(half.knobRadius, 14.4);
  assert.equal(half.glyphSize, 20);
  assert.deepEqual(half.dash, [10, 6]);
  const small = selectionDecorationSizes(0.5);
  assert.deepEqual([small.handleSide, small.lineWidth, small.glyphSize], [8, 2, 10]);
  assert.deepEqual([handleTolerance(2), rotateKnobTolerance(2)], [28, 36]);
  assert.deepEqual([handleTolerance(0.5), rotateKnobTolerance(0.5)], [12, 16]);
});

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

test('client points map to canvas pixels through the displayed size', () => {
  const rect = { left: 100, top: 50, width: 500, height: 250 };
  assert.deepEqual(clientToCanvasPoint(350, 175, rect, 1000, 500), { x: 500, y: 250 });
  assert.deepEqual(clientToCanvasPoint(90, 40, rect, 1000, 500), { x: -20, y: -20 });
});

test('drawing arithmetic: radius, barbs, highlight opacity, widths and text lines', () => {
  assert.equal(roundRectRadius(200, 20, 18), 10);
  assert.equal(roundRectRadius(200, 100, 18), 18);
  assert.equal(roundRectRadius(0, 0, 18), 0);
  const [a, b] = arrowBarbs(50, 50, 50, 50);
  near(a.x, 50 - 18 * Math.cos(Math.PI / 6)); near(a.y, 50 + 9);
  near(b.x, 50 - 18 * Math.cos(Math.PI / 6)); near(b.y, 50 - 9);
  assert.deepEqual([0, undefined, 0.01, 0.5, 3].map(highlightOpacity), [0.35, 0.35, 0.05, 0.5, 1]);
  assert.deepEqual([0, undefined, 0.5, 6].map((w) => strokeWidth({ lineWidth: w })), [2, 2, 1, 6]);
  assert.deepEqual([28, 0, 13].map(lineAdvance), [35, 35, 16]);
  assert.deepEqual(textSourceLines('a\r\n\r\nb'), ['a', '', 'b']);
});

test('text box lines wrap word by word and keep over-wide words whole', () => {
  const measure = (t) => t.length * 10; // ten pixels a character
  assert.deepEqual(wrapTextLines(['aa bb cc dd'], 50, measure), ['aa bb', 'cc dd']);
  assert.deepEqual(wrapTextLines(['x verylongword y'], 50, measure), ['x', 'verylongword', 'y']);
  assert.deepEqual(wrapTextLines(['one', '', 'two'], 50, measure), ['one', '', 'two']);
});
