import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  computeSelectionFit, selectionToCropRect, isCropLargeEnough, cropSizeLabel, selectionBox,
} from '../../../page/shell/selectionGeometry.js';

const near = (a, b) => assert.ok(Math.abs(a - b) < 1e-9, `${a} != ${b}`);

test('the screenshot is fitted as large as the stage allows, centred', () => {
  const wide = computeSelectionFit(1707, 912, 2560, 1440);
  near(wide.scale, 912 / 1440);
  near(wide.dw, 2560 * 912 / 1440);
  assert.equal(wide.dh, 912);
  near(wide.dx, (1707 - wide.dw) / 2);
  assert.equal(wide.dy, 0);
  const enlarged = computeSelectionFit(2000, 1000, 1000, 1000);
  assert.deepEqual(enlarged, { scale: 1, dx: 500, dy: 0, dw: 1000, dh: 1000, iw: 1000, ih: 1000 });
  const doubled = computeSelectionFit(1600, 1200, 800, 600);
  assert.equal(doubled.scale, 2);
});

test('selections become crops in screenshot pixels', () => {
  const fit = computeSelectionFit(1707, 912, 2560, 1440); // scale 0.633, margins left and right
  const at = (x1, y1, x2, y2) => selectionToCropRect({ x1, y1, x2, y2 }, fit);
  const inside = at(300, 200, 400, 300);
  assert.deepEqual([inside.w, inside.h], [158, 158]);
  assert.equal(cropSizeLabel(inside), '158 \u00d7 158');
  // Dragged the other way round, the same region.
  assert.deepEqual(at(400, 300, 300, 200), inside);
  assert.deepEqual(at(400, 200, 300, 300), inside);
  // Into the left margin: cut at the picture's edge.
  const cut = at(0, 100, fit.dx + 50, 200);
  assert.deepEqual([cut.x, cut.w], [0, Math.round(50 / fit.scale)]);
  // Past the window's bottom edge: cut at the picture's bottom.
  const low = at(300, 800, 400, 2000);
  assert.equal(low.y + low.h, 1440);
  // Wholly in the margin: nothing left of it.
  const margin = at(2, 100, fit.dx - 2, 300);
  assert.ok(margin.w <= 0);
  assert.equal(isCropLargeEnough(margin), false);
});

test('crops need eight screenshot pixels each way', () => {
  const fit = computeSelectionFit(1000, 1000, 1000, 1000);
  const cases = [
    [[10, 10, 10, 10], false], // a click
    [[10, 10, 17, 40], false],
    [[10, 10, 40, 17], false],
    [[10, 10, 18, 18], true],
    [[18, 18, 10, 10], true],
  ];
  for (const [[x1, y1, x2, y2], ok] of cases) {
    assert.equal(isCropLargeEnough(selectionToCropRect({ x1, y1, x2, y2 }, fit)), ok, `${x1},${y1} ${x2},${y2}`);
  }
});

test('width and height are rounded on their own, halves up', () => {
  const fit = computeSelectionFit(500, 500, 1000, 1000); // two screenshot pixels per stage pixel
  assert.deepEqual(selectionToCropRect({ x1: 10.25, y1: 10.25, x2: 14.5, y2: 14.5 }, fit), { x: 21, y: 21, w: 9, h: 9 });
  assert.deepEqual(selectionBox({ x1: 30, y1: 5, x2: 10, y2: 25 }), { left: 10, top: 5, width: 20, height: 20 });
});
