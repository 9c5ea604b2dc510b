// While a mark is drawn or the selected object is moved, resized or turned, the editor repaints
// only the patch around it. Whatever the steps, the canvas must hold exactly what a whole
// repaint of the document would paint: no stale pixels of the object's earlier places, nothing
// of its neighbours lost, the base picture intact.
import { test, expect } from './fixtures.js';
import { openSourcePage } from './capture-support.js';
import { clientPoint } from './layers-support.js';

test.describe.configure({ timeout: 90000 });

test.beforeEach(async ({ page }) => {
  await openSourcePage(page);
  // A busy base picture, so a patch of it painted in the wrong place shows.
  await page.evaluate(async () => {
    const c = document.createElement('canvas');
    c.width = 600;
    c.height = 400;
    const ctx = c.getContext('2d');
    for (let y = 0; y < 400; y += 10) {
      for (let x = 0; x < 600; x += 10) {
        ctx.fillStyle = `rgb(${(x * 7) % 256}, ${(y * 5) % 256}, ${((x + y) * 3) % 256})`;
        ctx.fillRect(x, y, 10, 10);
      }
    }
    const { loadBaseImage } = await import('/src/editor/picture.js');
    await loadBaseImage(c.toDataURL('image/png'));
    document.getElementById('strokeColor').value = '#ff00ff';
  });
});

// Pixels of the canvas on screen that differ from a whole repaint of the document, counted
// where a 3 x 3 block differs: the engine blends the edge of a stroke cut by a patch a little
// differently from the same stroke drawn whole, a line of single pixels at most, while a stale
// or missing mark, layer or piece of the busy base differs over its whole width.
const TOLERANCE = 16;
const strayPixels = (page) => page.evaluate(async (tolerance) => {
  const { paintDocument } = await import('/src/editor/canvas.js');
  const shown = document.getElementById('canvas');
  const whole = document.createElement('canvas');
  const { width, height } = shown;
  whole.width = width;
  whole.height = height;
  paintDocument(whole);
  const a = shown.getContext('2d').getImageData(0, 0, width, height).data;
  const b = whole.getContext('2d').getImageData(0, 0, width, height).data;
  const differs = new Uint8Array(width * height);
  for (let p = 0; p < differs.length; p++) {
    const i = 4 * p;
    differs[p] = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2]),
      Math.abs(a[i + 3] - b[i + 3])) > tolerance ? 1 : 0;
  }
  let stray = 0;
  for (let y = 1; y < height - 1; y++) {
    for (let x = 1; x < width - 1; x++) {
      let block = 0;
      for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) block += differs[(y + dy) * width + x + dx];
      if (block === 9) stray++;
    }
  }
  return stray;
}, TOLERANCE);

// Presses at the first point, moves through the others one pointer move each and checks the
// canvas after every move, then releases.
async function dragChecked(page, points) {
  const first = await clientPoint(page, ...points[0]);
  await page.mouse.move(first.x, first.y);
  await page.mouse.down();
  for (const [x, y] of points.slice(1)) {
    const p = await clientPoint(page, x, y);
    await page.mouse.move(p.x, p.y);
    expect(await strayPixels(page), `after the move to ${x}, ${y}`).toBe(0);
  }
  await page.mouse.up();
  expect(await strayPixels(page), 'after the release').toBe(0);
}

const tool = (page, name) => page.locator(`#toolButtons [data-tool="${name}"]`).click();

// Out and back and across: each step leaves the previous place, some steps shrink the mark.
const ZIGZAG = [[200, 150], [260, 190], [330, 230], [300, 120], [150, 60], [230, 210], [210, 160]];

test('drawing each kind of mark over other marks leaves the canvas as a whole repaint would', async ({ page }) => {
  await page.locator('#lineWidth').fill('9');
  for (const [name, from, to] of [['rect', [100, 80], [260, 200]], ['highlight', [80, 250], [400, 120]],
    ['roundrect', [300, 60], [520, 300]]]) {
    await tool(page, name);
    await dragChecked(page, [from, to]);
  }
  for (const name of ['arrow', 'pencil', 'highlight', 'rect', 'roundrect']) {
    await tool(page, name);
    await dragChecked(page, ZIGZAG);
  }
  expect(await page.evaluate(async () => (await import('/src/editor/state.js')).editor.objectList.length)).toBe(8);
});

test('moving, resizing and turning a shadowed image layer among marks leaves no stray pixels', async ({ page }) => {
  await page.locator('#lineWidth').fill('9');
  await tool(page, 'rect');
  await dragChecked(page, [[60, 60], [250, 220]]);
  await tool(page, 'arrow');
  await dragChecked(page, [[500, 50], [280, 260]]);
  // A layer with its shadow on, selected.
  await page.evaluate(async () => {
    const c = document.createElement('canvas');
    c.width = 160;
    c.height = 100;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#10e010';
    ctx.fillRect(0, 0, 160, 100);
    ctx.fillStyle = '#1010e0';
    ctx.fillRect(20, 20, 40, 40);
    const { addImageLayer } = await import('/src/editor/layers.js');
    await addImageLayer(c.toDataURL('image/png'));
  });
  await page.locator('#quickShadowBtn').click();
  const layer = () => page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    const { rotateHandle } = await import('/src/editor/marks.js');
    const obj = editor.objectList[editor.selectedIndex];
    return { type: obj.type, shadow: !!obj.shadow, x1: obj.x1, y1: obj.y1, x2: obj.x2, y2: obj.y2, knob: rotateHandle(obj) };
  });
  let l = await layer();
  expect(l.type).toBe('image');
  expect(l.shadow).toBe(true);

  await tool(page, 'select');
  const cx = (l.x1 + l.x2) / 2;
  const cy = (l.y1 + l.y2) / 2;
  // Move: through the other marks and back.
  await dragChecked(page, [[cx, cy], [cx + 90, cy + 40], [cx - 120, cy - 70], [cx - 30, cy + 20]]);
  l = await layer();
  // Resize by the bottom-right corner, larger then smaller.
  const se = [Math.max(l.x1, l.x2), Math.max(l.y1, l.y2)];
  await dragChecked(page, [se, [se[0] + 80, se[1] + 60], [se[0] - 40, se[1] - 20], [se[0] + 20, se[1] + 10]]);
  l = await layer();
  // Turn by the knob, round past a quarter.
  const centre = [(l.x1 + l.x2) / 2, (l.y1 + l.y2) / 2];
  const r = Math.hypot(l.knob.x - centre[0], l.knob.y - centre[1]);
  const turn = [0.3, 0.9, 1.7, 2.4, 1.2].map((a) => [centre[0] + r * Math.sin(a), centre[1] - r * Math.cos(a)]);
  await dragChecked(page, [[l.knob.x, l.knob.y], ...turn]);
  expect(await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    return editor.objectList[editor.selectedIndex].rotation;
  })).not.toBe(0);
});

test('a text object being moved is repainted whole, since its lines may run past its box', async ({ page }) => {
  await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    const { redrawCanvas } = await import('/src/editor/canvas.js');
    editor.objectList.push({
      type: 'text', x1: 100, y1: 100, x2: 140, y2: 130, text: 'a line much longer than its box', stroke: '#ffffff',
      fill: '#000000', alpha: 0, lineWidth: 2, fontSize: 28, fontFamily: 'Arial', rotation: 0,
    });
    editor.selectedIndex = 0;
    redrawCanvas();
  });
  await tool(page, 'select');
  await dragChecked(page, [[120, 115], [180, 160], [90, 60], [150, 240]]);
});
