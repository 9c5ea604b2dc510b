// Every mark type and the selection decoration, drawn over a plain base and checked at a few
// pixels.
import { test, expect } from './fixtures.js';
import { openSourcePage } from './capture-support.js';

const NAVY = [32, 64, 96];
const BLACK = [0, 0, 0];
const WHITE = [255, 255, 255];

// Draws the objects onto a fresh base of one colour and reads the probe pixels back.
// An object's `image` given as {w, h, color} becomes a picture of that colour; `selection`
// {index, r} draws the decoration of one object at ratio r; `bands` counts bright pixels in
// rectangles [x, y, w, h].
async function paint(page, { w = 200, h = 200, base = NAVY, objects = [], selection = null, probes = [], bands = [] }) {
  return page.evaluate(async ({ w, h, base, objects, selection, probes, bands }) => {
    const render = await import('/src/editor/render.js');
    const canvas = document.createElement('canvas');
    canvas.width = w;
    canvas.height = h;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = `rgb(${base.join(',')})`;
    ctx.fillRect(0, 0, w, h);
    const objs = objects.map((o) => {
      if (!o.image) return o;
      const pic = document.createElement('canvas');
      pic.width = o.image.w;
      pic.height = o.image.h;
      const pctx = pic.getContext('2d');
      pctx.fillStyle = o.image.color;
      pctx.fillRect(0, 0, pic.width, pic.height);
      return { ...o, image: pic };
    });
    for (const o of objs) render.drawObject(ctx, o);
    if (selection) render.drawSelection(ctx, objs[selection.index], selection.r);
    const pixel = ([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data).slice(0, 3);
    const bright = ([x, y, bw, bh]) => {
      const d = ctx.getImageData(x, y, bw, bh).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (d[i] > 160 && d[i + 1] > 160 && d[i + 2] > 160) n++;
      return n;
    };
    return { pixels: probes.map(pixel), bands: bands.map(bright) };
  }, { w, h, base, objects, selection, probes, bands });
}

function expectColor(got, want, tolerance = 3) {
  const off = got.map((v, i) => Math.abs(v - want[i]));
  expect(Math.max(...off), `pixel ${got} should be ${want}`).toBeLessThanOrEqual(tolerance);
}

const mark = (fields) => ({
  x1: 0, y1: 0, x2: 0, y2: 0, stroke: '#ffffff', fill: '#000000', alpha: 0, lineWidth: 2,
  fontFamily: 'Segoe UI', fontSize: 28, rotation: 0, shadow: false, ...fields,
});

test.describe.configure({ timeout: 60000 });

test.beforeEach(async ({ page }) => {
  await openSourcePage(page);
});

test('boxes: fill at its opacity, outline, leftward corners and zero width drawn 2 wide', async ({ page }) => {
  const { pixels } = await paint(page, {
    objects: [
      mark({ type: 'rect', x1: 80, y1: 60, x2: 20, y2: 20, stroke: '#ff0000', fill: '#00ff00', alpha: 0.5, lineWidth: 4 }),
      mark({ type: 'rect', x1: 20, y1: 100, x2: 80, y2: 160, stroke: '#ff0000', lineWidth: 0 }),
    ],
    probes: [[20, 40], [50, 40], [10, 10], [18, 130], [19, 130], [20, 130], [21, 130], [50, 130]],
  });
  const [edge, inside, outside, ...zero] = pixels;
  expectColor(edge, [255, 0, 0]);
  expectColor(inside, [16, 160, 48]);
  expectColor(outside, NAVY);
  // The outline of width 0 covers the two pixel columns 19 and 20; the fill of opacity 0 nothing.
  const [c18, c19, c20, c21, middle] = zero;
  expectColor(c18, NAVY);
  expectColor(c19, [255, 0, 0]);
  expectColor(c20, [255, 0, 0]);
  expectColor(c21, NAVY);
  expectColor(middle, NAVY);
});

test('rounded boxes: a box 20 high gets radius 10, a tall one radius 18', async ({ page }) => {
  const green = { stroke: '#00ff00', fill: '#00ff00', alpha: 1, lineWidth: 1 };
  const { pixels } = await paint(page, {
    objects: [
      mark({ type: 'roundrect', x1: 20, y1: 20, x2: 120, y2: 40, ...green }),
      mark({ type: 'roundrect', x1: 20, y1: 100, x2: 120, y2: 190, ...green }),
    ],
    probes: [[21, 21], [30, 21], [24, 24], [23, 103], [30, 104]],
  });
  const [lowCorner, lowTop, lowInside, tallCorner, tallInside] = pixels;
  expectColor(lowCorner, NAVY);
  expectColor(lowTop, [0, 255, 0]);
  expectColor(lowInside, [0, 255, 0]);
  expectColor(tallCorner, NAVY);
  expectColor(tallInside, [0, 255, 0]);
});

test('highlight opacity: 0 draws at 0.35, 0.01 at 0.05, the fill colour over the stroke', async ({ page }) => {
  for (const [alpha, opacity] of [[0, 0.35], [0.01, 0.05], [0.5, 0.5]]) {
    const { pixels } = await paint(page, {
      base: BLACK,
      objects: [mark({ type: 'highlight', points: [{ x: 20, y: 100 }, { x: 180, y: 100 }], fill: '#ffffff', stroke: '#ff0000', alpha, lineWidth: 10 })],
      probes: [[100, 100]],
    });
    expectColor(pixels[0], WHITE.map((v) => v * opacity), 2);
  }
});

test('a pencil click is a dot of the line width', async ({ page }) => {
  const { pixels } = await paint(page, {
    base: BLACK,
    objects: [mark({ type: 'pencil', points: [{ x: 100, y: 100 }, { x: 100.01, y: 100.01 }], lineWidth: 10 })],
    probes: [[100, 100], [103, 100], [100, 96], [107, 100], [100, 107]],
  });
  const [centre, right, top, farRight, farBelow] = pixels;
  expectColor(centre, WHITE);
  expectColor(right, WHITE);
  expectColor(top, WHITE);
  expectColor(farRight, BLACK);
  expectColor(farBelow, BLACK);
});

test('an arrow whose head is its tail shows two 18-pixel barbs opening to the left', async ({ page }) => {
  const { pixels } = await paint(page, {
    base: BLACK,
    objects: [mark({ type: 'arrow', x1: 100, y1: 100, x2: 100, y2: 100, lineWidth: 2 })],
    // Barb ends at (84.4, 91) and (84.4, 109).
    probes: [[92, 104], [92, 95], [107, 104], [107, 95], [86, 108], [78, 112]],
  });
  const [lower, upper, rightLower, rightUpper, nearEnd, pastEnd] = pixels;
  expect(lower[0]).toBeGreaterThan(100);
  expect(upper[0]).toBeGreaterThan(100);
  expectColor(rightLower, BLACK);
  expectColor(rightUpper, BLACK);
  expect(nearEnd[0]).toBeGreaterThan(100);
  expectColor(pastEnd, BLACK);
});

test('a shadowed image layer turned a quarter still casts its shadow right and down', async ({ page }) => {
  const layer = mark({ type: 'image', x1: 80, y1: 90, x2: 120, y2: 110, image: { w: 40, h: 20, color: '#0000ff' }, rotation: Math.PI / 2 });
  // Turned, the picture covers x 90..110 and y 80..120.
  const probes = [[100, 82], [85, 100], [111, 100], [88, 100], [100, 121], [100, 78]];
  const withShadow = (await paint(page, { base: WHITE, objects: [{ ...layer, shadow: true }], probes })).pixels;
  const plain = (await paint(page, { base: WHITE, objects: [layer], probes })).pixels;
  const [inside, unturnedOnly, right, left, below, above] = withShadow;
  expectColor(inside, [0, 0, 255]);
  expect(unturnedOnly[2]).toBeGreaterThan(200);
  expect(unturnedOnly[0]).toBeGreaterThan(150);
  expect(right[0]).toBeLessThan(left[0] - 20);
  expect(below[0]).toBeLessThan(above[0] - 20);
  expectColor(plain[2], WHITE);
  expectColor(plain[4], WHITE);
});

test('plain text advances 35 a line at size 28 and an empty line keeps its place', async ({ page }) => {
  const { bands } = await paint(page, {
    base: BLACK,
    objects: [mark({ type: 'text', x1: 20, y1: 20, x2: 120, y2: 20, text: 'MM\r\n\nMM', fontSize: 28 })],
    bands: [[20, 20, 100, 30], [20, 55, 100, 30], [20, 90, 100, 30], [20, 125, 100, 30]],
  });
  const [first, second, third, fourth] = bands;
  expect(first).toBeGreaterThan(20);
  expect(second).toBe(0);
  expect(third).toBeGreaterThan(20);
  expect(fourth).toBe(0);
});

test('text boxes wrap between words inside the padding, and a long word stays whole', async ({ page }) => {
  const box = { type: 'filledtext', x1: 20, y1: 20, x2: 170, y2: 150, fill: '#000000', alpha: 1, stroke: '#ffffff', fontSize: 20 };
  // The two lines' rows, the strip right of the box, and the 12-pixel padding inside the outline.
  const lineBands = [[22, 30, 146, 20], [22, 55, 146, 20], [172, 30, 28, 20], [21, 30, 11, 45]];
  const wrapped = (await paint(page, { objects: [mark({ ...box, text: 'MMMM MMMM' })], bands: lineBands })).bands;
  expect(wrapped[0]).toBeGreaterThan(20);
  expect(wrapped[1]).toBeGreaterThan(20);
  expect(wrapped[2]).toBe(0);
  expect(wrapped[3]).toBe(0);
  const long = (await paint(page, { objects: [mark({ ...box, text: 'MMMMMMMMMMMM' })], bands: lineBands })).bands;
  expect(long[0]).toBeGreaterThan(20);
  expect(long[1]).toBe(0);
  expect(long[2]).toBeGreaterThan(5); // past the box's right edge
});

test('the selection decoration scales its handles, frame and knob with the ratio', async ({ page }) => {
  const box = mark({ type: 'rect', x1: 50, y1: 60, x2: 150, y2: 150, stroke: '#000000' });
  const layer = mark({ type: 'image', x1: 50, y1: 60, x2: 150, y2: 150, image: { w: 10, h: 10, color: '#000000' } });
  const text = mark({ type: 'text', x1: 50, y1: 60, x2: 150, y2: 150, text: '', stroke: '#000000' });
  // Handle squares are 10 (r 1) or 20 (r 2) wide round (50, 60), outlined 2 or 4 wide; the knob
  // sits 34 above the top edge's middle, at (100, 26), radius 7.2 or 14.4.
  const probes = [[41, 51], [36, 46], [114, 26], [100, 45], [100, 26]];
  const run = (objects, r) => paint(page, { base: BLACK, objects, selection: { index: 0, r }, probes });
  const outline = [234, 255, 255];
  const cyan = [69, 220, 255];

  const boxAt2 = (await run([box], 2)).pixels;
  expectColor(boxAt2[0], outline);
  expectColor(boxAt2[1], BLACK);
  expectColor(boxAt2[2], BLACK); // no knob on a box
  const boxAt1 = (await run([box], 1)).pixels;
  expectColor(boxAt1[0], BLACK);

  const layerAt2 = (await run([layer], 2)).pixels;
  expectColor(layerAt2[0], outline);
  expectColor(layerAt2[2], outline); // on the knob's ring
  expectColor(layerAt2[3], cyan); // on the stem
  const layerAt1 = (await run([layer], 1)).pixels;
  expectColor(layerAt1[2], BLACK);
  expectColor(layerAt1[3], cyan);

  // Text objects get the box decoration: handles but no stem or knob.
  const textAt2 = (await run([text], 2)).pixels;
  expectColor(textAt2[0], outline);
  expectColor(textAt2[3], BLACK);
  expectColor(textAt2[4], BLACK);
});
