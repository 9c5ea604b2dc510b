import { test } from 'node:test';
import assert from 'node:assert/strict';
import { clampToolbarPosition, homeToolbarPosition } from '../../../page/shell/toolbar.js';

test('the toolbar home is centred 18 above the bottom, within the minimums', () => {
  assert.deepEqual(homeToolbarPosition(1600, 900, 840, 70), { left: 380, top: 812 });
  assert.deepEqual(homeToolbarPosition(700, 90, 900, 70), { left: 8, top: 44 });
});

test('clamping keeps 8 from the left, right and bottom and 44 from the top', () => {
  const W = 1180;
  const H = 760;
  const w = 1152;
  const h = 70;
  const cases = [
    ['inside stays', [14, 600], { left: 14, top: 600 }],
    ['past the bottom right', [5000, 5000], { left: W - w - 8, top: H - h - 8 }],
    ['past the top left', [-300, -300], { left: 8, top: 44 }],
  ];
  for (const [name, [left, top], expected] of cases) {
    assert.deepEqual(clampToolbarPosition(left, top, W, H, w, h), expected, name);
  }
  // Wider than the workspace less 16, and a workspace too low: the minimums win.
  assert.deepEqual(clampToolbarPosition(300, 300, 800, 100, 790, 70), { left: 8, top: 44 });
});
