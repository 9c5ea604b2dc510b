// A mark kind is one unit: an ellipse, registered here before the page starts and known to no
// module of the page, gets its tool button, is drawn, selected and moved like any kind.
import { test, expect } from './fixtures.js';
import { openSourcePage, pngDataUrl } from './capture-support.js';
import { clientPoint, pressAt, clickAt, canvasPixels } from './layers-support.js';

const GREY = [128, 128, 128];
const RED = [255, 0, 0];

// The whole unit: a two-corner box kind with its own drawing and its own body.
const ELLIPSE_UNIT = `
import { boxKind } from '/src/editor/units/base.js';
import { registerUnit } from '/src/editor/units/index.js';
import { cornerBox } from '/src/editor/geometry.js';
registerUnit(boxKind({
  id: 'ellipse',
  button: { glyph: '◯', title: 'Ellipse' },
  draw(ctx, mark) {
    const b = cornerBox(mark);
    ctx.beginPath();
    ctx.ellipse(b.x + b.w / 2, b.y + b.h / 2, b.w / 2, b.h / 2, 0, 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();
  },
  hit(mark, p) {
    const b = cornerBox(mark);
    const dx = (p.x - b.x - b.w / 2) / (b.w / 2);
    const dy = (p.y - b.y - b.h / 2) / (b.h / 2);
    return dx * dx + dy * dy <= 1;
  },
}));
`;

const status = (page) => page.locator('#status');

async function dragTo(page, from, to) {
  await pressAt(page, ...from);
  const p = await clientPoint(page, ...to);
  await page.mouse.move(p.x, p.y, { steps: 4 });
  await page.mouse.up();
}

async function rgbAt(page, points) {
  return (await canvasPixels(page, points)).map((px) => px.slice(0, 3));
}

function expectNear(got, want) {
  for (const [i, px] of got.entries()) {
    const off = Math.max(...px.map((v, k) => Math.abs(v - want[i][k])));
    expect(off, `pixel ${i}: ${px} should be ${want[i]}`).toBeLessThanOrEqual(40);
  }
}

test('an ellipse unit registered by the test alone is a tool that draws, selects and moves', async ({ page }) => {
  await openSourcePage(page, { prelude: ELLIPSE_UNIT });
  const url = pngDataUrl(400, 300, [...GREY, 255]);
  expect(await page.evaluate(async (u) => (await import('/src/editor/picture.js')).loadBaseImage(u), url)).toBe(true);
  await page.locator('#strokeColor').fill('#ff0000');
  await page.locator('#alpha').fill('0');
  await page.locator('#lineWidth').fill('4');

  // The toolbar has its button, after the registry's own kinds.
  const button = page.locator('#toolButtons [data-tool="ellipse"]');
  await expect(button).toHaveAttribute('title', 'Ellipse');
  await expect(page.locator('#toolButtons [data-tool]').last()).toHaveAttribute('data-tool', 'ellipse');
  await button.click();
  await expect(status(page)).toHaveText('ellipse tool');

  // Drawn by its own unit: the outline runs through the box's edge middles, not its corners.
  await dragTo(page, [100, 100], [300, 200]);
  const record = await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    const [m] = editor.objectList;
    return { n: editor.objectList.length, selected: editor.selectedIndex, type: m.type, corners: [m.x1, m.y1, m.x2, m.y2] };
  });
  expect(record).toEqual({ n: 1, selected: 0, type: 'ellipse', corners: [100, 100, 300, 200] });
  await page.locator('[data-tool="select"]').click();
  await clickAt(page, 20, 20);
  await expect(status(page)).toHaveText('Select tool');
  expectNear(await rgbAt(page, [[100, 150], [300, 150], [200, 100], [200, 200], [150, 100], [100, 100], [200, 150]]),
    [RED, RED, RED, RED, GREY, GREY, GREY]);

  // Hit by its own body: inside the box but outside the ellipse selects nothing.
  await clickAt(page, 106, 106);
  await expect(status(page)).toHaveText('Select tool');
  expect(await page.evaluate(async () => (await import('/src/editor/state.js')).editor.selectedIndex)).toBe(-1);
  // Inside the ellipse it is picked, and its selection frame is drawn on the box's corners.
  await clickAt(page, 200, 150);
  await expect(status(page)).toHaveText('Object updated');
  const [frameCorner] = await rgbAt(page, [[100, 100]]);
  expect(Math.max(...frameCorner.map((v, k) => Math.abs(v - GREY[k]))), `frame at ${frameCorner}`).toBeGreaterThan(60);

  // Moved by its body: 40 right and 30 down.
  await dragTo(page, [200, 150], [240, 180]);
  await expect(status(page)).toHaveText('Object updated');
  const moved = await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    const [m] = editor.objectList;
    return [m.x1, m.y1, m.x2, m.y2];
  });
  expect(moved).toEqual([140, 130, 340, 230]);
  await clickAt(page, 20, 20);
  expectNear(await rgbAt(page, [[100, 150], [140, 180], [340, 180], [240, 130], [240, 230], [240, 180]]),
    [GREY, RED, RED, RED, RED, GREY]);
});
