import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  selectionDecorationSizes, handleTolerance,
  rotateKnobTolerance, decorationRatio, fitCanvasDisplaySize, clientToCanvasPoint,
  roundRectRadius, arrowBarbs, highlightOpacity, strokeWidth, lineAdvance, textSourceLines,
  wrapTextLines,
} from '../../../page/editor/geometry.js';

const near = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) <= eps, `${a} != ${b}`);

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
