// The editor canvas: base image, fit into the canvas shell, repaint with and without the
// selection decoration, pointer conversion, and image layers decoded on demand.
import { test, expect } from './fixtures.js';
import { openSourcePage, pngDataUrl } from './capture-support.js';
import { decodePng } from '../e2e/lib/png.js';

const GREY = [90, 90, 90, 255];

// The canvas shell's client area is the viewport less 26 wide (margins and border) and 58 high.
test.use({ viewport: { width: 1182, height: 762 } });
// Decoding screen-sized pictures is slow on a busy machine.
test.describe.configure({ timeout: 90000 });

test.beforeEach(async ({ page }) => {
  await openSourcePage(page);
});

async function loadBase(page, w, h) {
  const url = pngDataUrl(w, h, GREY);
  return page.evaluate(async (url) => {
    const { loadBaseImage } = await import('/src/editor/picture.js');
    return loadBaseImage(url);
  }, url);
}

const canvasInfo = (page) => page.evaluate(() => {
  const c = document.getElementById('canvas');
  const shell = document.getElementById('canvasShell');
  return {
    pixels: [c.width, c.height],
    css: [c.style.width, c.style.height],
    shell: [shell.clientWidth, shell.clientHeight],
    hidden: c.hidden,
    hint: document.getElementById('hint').hidden,
    status: document.getElementById('status').textContent,
  };
});

test('a large base is shrunk into the shell, a small one shown at its own size', async ({ page }) => {
  expect(await page.evaluate(() => document.getElementById('canvas').hidden)).toBe(true);
  expect(await loadBase(page, 4000, 3000)).toBe(true);
  expect(await canvasInfo(page)).toEqual({
    pixels: [4000, 3000], css: ['906px', '680px'], shell: [1156, 704], hidden: false, hint: true, status: '4000 x 3000',
  });
  await loadBase(page, 300, 200);
  const small = await canvasInfo(page);
  expect(small.pixels).toEqual([300, 200]);
  expect(small.css).toEqual(['300px', '200px']);
  expect(small.status).toBe('300 x 200');
});

test('an undecodable picture changes nothing', async ({ page }) => {
  await loadBase(page, 300, 200);
  await page.evaluate(() => { document.getElementById('status').textContent = 'before'; });
  const applied = await page.evaluate(async () => {
    const { loadBaseImage } = await import('/src/editor/picture.js');
    return loadBaseImage('data:image/png;base64,AAAA');
  });
  expect(applied).toBe(false);
  const info = await canvasInfo(page);
  expect(info.pixels).toEqual([300, 200]);
  expect(info.status).toBe('before');
});

test('a new base drops every mark and the selection', async ({ page }) => {
  await loadBase(page, 300, 200);
  const before = await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    editor.objectList.push({ type: 'rect', x1: 10, y1: 10, x2: 60, y2: 60, stroke: '#ff0000', fill: '#000000', alpha: 0, lineWidth: 4, fontFamily: 'Segoe UI', fontSize: 28, rotation: 0, shadow: false });
    editor.selectedIndex = 0;
    return editor.objectList.length;
  });
  expect(before).toBe(1);
  await loadBase(page, 320, 240);
  const after = await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    const px = Array.from(document.getElementById('canvas').getContext('2d').getImageData(10, 30, 1, 1).data);
    return { count: editor.objectList.length, selected: editor.selectedIndex, pending: editor.pendingMark, px };
  });
  expect(after).toEqual({ count: 0, selected: -1, pending: null, px: GREY });
  expect((await canvasInfo(page)).status).toBe('320 x 240');
});

test('the decoration is scaled to the fit and left out when export asks', async ({ page }) => {
  // 2000 wide in a room of 1132 is shown at 1132: r = 1.767, handle squares of 18 canvas pixels.
  await loadBase(page, 2000, 1000);
  const result = await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    const { redrawCanvas, decorationRatio } = await import('/src/editor/canvas.js');
    editor.objectList.push({ type: 'rect', x1: 100, y1: 100, x2: 400, y2: 300, stroke: '#ff0000', fill: '#00ff00', alpha: 0.5, lineWidth: 4, fontFamily: 'Segoe UI', fontSize: 28, rotation: 0, shadow: false });
    editor.selectedIndex = 0;
    const ctx = document.getElementById('canvas').getContext('2d');
    const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data);
    redrawCanvas({ showSelection: false });
    const plain = [at(92, 92), at(250, 200)];
    redrawCanvas();
    const decorated = [at(92, 92), at(250, 200)];
    return { r: decorationRatio(), plain, decorated };
  });
  expect(result.r).toBeCloseTo(2000 / 1132, 3);
  // 8 pixels out from the corner: inside a handle of side 18, outside one of side 10.
  expect(result.plain[0]).toEqual(GREY);
  expect(result.decorated[0]).not.toEqual(GREY);
  // The box itself is painted both times.
  expect(result.plain[1]).toEqual(result.decorated[1]);
  expect(result.plain[1]).not.toEqual(GREY);
});

test('client points and canvas points convert through the displayed size', async ({ page }) => {
  await loadBase(page, 4000, 3000);
  const r = await page.evaluate(async () => {
    const { canvasPointFromEvent, canvasToClient, canvasDisplayScale } = await import('/src/editor/canvas.js');
    const rect = document.getElementById('canvas').getBoundingClientRect();
    const scale = canvasDisplayScale();
    const p = canvasPointFromEvent({ clientX: rect.left + 453, clientY: rect.top + 340 });
    const back = canvasToClient(p.x, p.y);
    const outside = canvasPointFromEvent({ clientX: rect.left - 10, clientY: rect.top });
    return { scale: [scale.x, scale.y, scale.left - rect.left, scale.top - rect.top], p, back: [back.left - rect.left, back.top - rect.top], outside };
  });
  expect(r.scale[0]).toBeCloseTo(906 / 4000, 6);
  expect(r.scale[1]).toBeCloseTo(680 / 3000, 6);
  expect(r.scale.slice(2)).toEqual([0, 0]);
  expect(r.p.x).toBeCloseTo(2000, 6);
  expect(r.p.y).toBeCloseTo(1500, 6);
  expect(r.back[0]).toBeCloseTo(453, 6);
  expect(r.back[1]).toBeCloseTo(340, 6);
  expect(r.outside.x).toBeLessThan(0);
});

test('an image layer known only by its data URL is decoded and then drawn', async ({ page }) => {
  await loadBase(page, 300, 200);
  const red = pngDataUrl(10, 10, [255, 0, 0, 255]);
  await page.evaluate(async (dataUrl) => {
    const { editor } = await import('/src/editor/state.js');
    const { redrawCanvas } = await import('/src/editor/canvas.js');
    editor.objectList.push({ type: 'image', x1: 50, y1: 50, x2: 150, y2: 150, dataUrl, sourceName: 'red.png', stroke: '#45dcff', fill: '#000000', alpha: 0, lineWidth: 2, fontFamily: 'Segoe UI', fontSize: 12, rotation: 0, shadow: false });
    redrawCanvas();
  }, red);
  await expect.poll(() => page.evaluate(() =>
    Array.from(document.getElementById('canvas').getContext('2d').getImageData(100, 100, 1, 1).data))).toEqual([255, 0, 0, 255]);
  expect(await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    return editor.objectList[0].image instanceof HTMLImageElement;
  })).toBe(true);
});

// The canvas shell draws the drop shadow of a large canvas itself; it must look like the engine's
// own blurred box-shadow, which small canvases keep.
test('the drop shadow drawn around a large canvas looks like the engine\'s own', async ({ page }) => {
  const shadowState = () => page.evaluate(() => {
    const c = document.getElementById('canvas');
    return { drawn: c.classList.contains('gradient-shadow'), engine: getComputedStyle(c).boxShadow !== 'none' };
  });
  await loadBase(page, 120, 100);
  expect(await shadowState()).toEqual({ drawn: false, engine: true });

  // On a white backdrop, so that any difference in the shadow shows.
  await page.evaluate(() => { document.getElementById('workspace').style.background = '#fff'; });
  await loadBase(page, 700, 560);
  expect(await shadowState()).toEqual({ drawn: true, engine: false });
  const shell = await page.evaluate(() => {
    const r = document.getElementById('canvasShell').getBoundingClientRect();
    return { x: Math.ceil(r.left) + 1, y: Math.ceil(r.top) + 1, width: Math.floor(r.width) - 2, height: Math.floor(r.height) - 2 };
  });
  const grab = async () => decodePng(await page.screenshot({ clip: shell }));
  const drawn = await grab();
  await page.evaluate(() => document.getElementById('canvas').classList.remove('gradient-shadow'));
  expect(await shadowState()).toEqual({ drawn: false, engine: true });
  const engine = await grab();

  // Not two empty pictures: 30 px left of the canvas the shadow darkens the shell well beyond
  // what it does far to the left on the same row.
  const canvas = await page.evaluate(() => {
    const r = document.getElementById('canvas').getBoundingClientRect();
    return { left: Math.round(r.left), y: Math.round((r.top + r.bottom) / 2) };
  });
  const at = (pic, x, y) => pic.rgba[((y - shell.y) * pic.width + (x - shell.x)) * 4];
  expect(at(engine, shell.x + 110, canvas.y) - at(engine, canvas.left - 30, canvas.y)).toBeGreaterThan(20);
  let worst = 0;
  for (let i = 0; i < engine.rgba.length; i += 4) {
    for (let ch = 0; ch < 3; ch++) worst = Math.max(worst, Math.abs(engine.rgba[i + ch] - drawn.rgba[i + ch]));
  }
  expect(worst).toBeLessThanOrEqual(4);
});
