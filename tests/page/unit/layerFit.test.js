import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fitImageLayer, firstDropPath, pathBaseName } from '../../../page/editor/layerFit.js';

test('a picture is fitted into 38 % of the canvas, centred, never enlarged, sides at least 24', () => {
  const cases = [
    // canvas W, H, picture w, h -> x1, y1, x2, y2
    { canvas: [1920, 1080], picture: [1000, 500], want: { x1: 595, y1: 358, x2: 1325, y2: 723 } }, // 357.5 rounds up
    { canvas: [1920, 1080], picture: [200, 100], want: { x1: 860, y1: 490, x2: 1060, y2: 590 } }, // kept as is
    { canvas: [1000, 1000], picture: [1000, 10], want: { x1: 310, y1: 488, x2: 690, y2: 512 } }, // thin: stretched to 24
    { canvas: [1000, 1000], picture: [10, 1000], want: { x1: 488, y1: 310, x2: 512, y2: 690 } },
    { canvas: [100, 100], picture: [5, 5], want: { x1: 38, y1: 38, x2: 62, y2: 62 } }, // tiny: 24 x 24
    // 475 x 24 on 1250 x 25: both offsets are halves (387.5 and 0.5) and round up
    { canvas: [1250, 25], picture: [5000, 100], want: { x1: 388, y1: 1, x2: 863, y2: 25 } },
    { canvas: [10, 10], picture: [50, 50], want: { x1: -7, y1: -7, x2: 17, y2: 17 } }, // wider than the canvas
  ];
  for (const { canvas, picture, want } of cases) {
    assert.deepEqual(fitImageLayer(...canvas, ...picture), want, `${picture} on ${canvas}`);
  }
});

test('a side that comes out at exactly half a pixel rounds up', () => {
  // 0.38 x 1250 = 475 wide limit; a 950 x 475 picture on a 1250 x 2000 canvas scales by 0.5 to 475 x 237.5
  const r = fitImageLayer(1250, 2000, 950, 475);
  assert.equal(r.x2 - r.x1, 475);
  assert.equal(r.y2 - r.y1, 238);
  assert.equal(r.x1, 388); // (1250 - 475) / 2 = 387.5
});

test('firstDropPath takes the first path of the record or of a bare list', () => {
  const cases = [
    [null, null],
    [undefined, null],
    [{ type: 'drop', paths: ['/a/b.png', '/c/d.txt'] }, '/a/b.png'],
    [{ type: 'drop', paths: [] }, null],
    [{ type: 'drop' }, null],
    [['/x.png', '/y.png'], '/x.png'],
    [[], null],
    [{ type: 'drop', paths: 'not a list' }, null],
  ];
  for (const [payload, want] of cases) assert.equal(firstDropPath(payload), want, JSON.stringify(payload));
});

test('pathBaseName takes the text after the last slash or backslash', () => {
  const cases = [
    ['/home/u/shot.png', 'shot.png'],
    ['C:\\Users\\u\\pic.jpg', 'pic.jpg'],
    ['mixed/dir\\name.gif', 'name.gif'],
    ['plain.png', 'plain.png'],
    ['/home/u/', ''],
  ];
  for (const [path, want] of cases) assert.equal(pathBaseName(path), want, path);
});
