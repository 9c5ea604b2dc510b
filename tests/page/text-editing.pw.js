// Text editors over the canvas and the floating text toolbar: commit, discard, cancel, what
// ends an open editor, the extent of a committed text, the toolbar's controls and placement.
import { test, expect, openPage } from './fixtures.js';
import {
  pngBytes, clientPoint as client, clickAt as click, undoExpect,
} from './layers-support.js';

async function openEditor(page, width = 400, height = 300) {
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1' } });
  await page.setInputFiles('#imageFileInput', { name: 'base.png', mimeType: 'image/png', buffer: await pngBytes(page, width, height, '#808080') });
  await expect(page.locator('#status')).toHaveText(`${width} x ${height}`);
  await page.locator('#strokeColor').fill('#ff0000');
}

const status = (page) => page.locator('#status');
const editorEl = (page) => page.locator('.text-editor');
const tool = (page, id) => page.locator(`#toolButtons [data-tool="${id}"]`);
const EDITING = 'Editing text — drag ✥ or Shift-drag box to move';

// Opens a plain text editor at a canvas point and types into it.
async function writeText(page, x, y, text) {
  await tool(page, 'text').click();
  await click(page, x, y);
  await expect(status(page)).toHaveText(EDITING);
  await expect(editorEl(page)).toBeFocused();
  if (text) await page.keyboard.insertText(text);
}

async function countPixels(page, box, rgb) {
  return page.evaluate(([b, c]) => {
    const d = document.getElementById('canvas').getContext('2d').getImageData(b.x, b.y, b.w, b.h).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) if (d[i] === c[0] && d[i + 1] === c[1] && d[i + 2] === c[2]) n += 1;
    return n;
  }, [box, rgb]);
}

test('a committed text is drawn, selected, and reaches its estimated extent', async ({ page }) => {
  await openEditor(page);
  await writeText(page, 100, 50, 'Hello');
  await expect(page.locator('#runtimeTextToolbar')).toBeVisible();
  await page.locator('#runtimeTextDone').click();
  await expect(status(page)).toHaveText('Text committed');
  await expect(editorEl(page)).toHaveCount(0);
  await expect(page.locator('#runtimeTextToolbar')).toBeHidden();
  expect(await countPixels(page, { x: 100, y: 50, w: 120, h: 40 }, [255, 0, 0])).toBeGreaterThan(20);
  expect(await countPixels(page, { x: 90, y: 40, w: 190, h: 70 }, [69, 220, 255])).toBeGreaterThan(20); // its frame

  // Unselected, the body answers up to x 260 and y 94.8, beyond the editor's own box.
  await tool(page, 'select').click();
  for (const [x, y, expected] of [[350, 250, 'Select tool'], [258, 70, 'Move object'], [350, 250, 'Select tool'],
    [150, 93.5, 'Move object'], [350, 250, 'Select tool'], [150, 96.5, 'Select tool'], [263, 70, 'Select tool']]) {
    await click(page, x, y);
    await expect(status(page)).toHaveText(expected === 'Move object' ? 'Object updated' : expected);
  }
});

test('text that is empty after cleaning is never stored', async ({ page }) => {
  await openEditor(page);
  for (const text of ['', '   ', '\u00a0\u00a0', '\u200b\u200c\u200d\ufeff']) {
    await writeText(page, 100, 50, text);
    await page.locator('#runtimeTextDone').click();
    await expect(status(page)).toHaveText('Text discarded');
    await writeText(page, 100, 50, text);
    await tool(page, 'select').click(); // a press elsewhere finishes it
    await expect(status(page)).toHaveText('select tool');
    await expect(editorEl(page)).toHaveCount(0);
  }
  await undoExpect(page, 'Nothing to undo');
});

test('opening a text while one is open commits the old one, or drops it when empty', async ({ page }) => {
  await openEditor(page);
  await writeText(page, 50, 50, '');
  await click(page, 50, 150);
  await expect(status(page)).toHaveText(EDITING);
  await expect(editorEl(page)).toHaveCount(1);
  await expect(editorEl(page)).toBeFocused();
  await page.keyboard.insertText('first');
  await click(page, 300, 250);
  await expect(editorEl(page)).toHaveCount(1);
  await expect(status(page)).toHaveText(EDITING);
  await undoExpect(page, 'Text canceled', 'Undo', 'Nothing to undo'); // one object: "first"
});

const ENDINGS = [
  // [what, action, status, objects left for Undo]
  ['the commit button', (page) => page.locator('#runtimeTextDone').click(), 'Text committed', 1],
  ['a press on Undo', (page) => page.locator('#undoBtn').click(), 'Text canceled', 0],
  ['Escape', (page) => page.keyboard.press('Escape'), 'Text canceled', 0],
  ['a tool chosen', (page) => tool(page, 'rect').click(), 'rect tool', 1],
  ['a press on a palette field', (page) => page.locator('#lineWidth').click(), 'Text committed', 1],
  ['a window resize', (page) => page.setViewportSize({ width: 1100, height: 740 }), 'Text committed', 1],
];

for (const [what, act, text, objects] of ENDINGS) {
  test(`an open editor ended by ${what}`, async ({ page }) => {
    await openEditor(page);
    await writeText(page, 60, 60, 'abc');
    await act(page);
    await expect(status(page)).toHaveText(text);
    await expect(editorEl(page)).toHaveCount(0);
    await undoExpect(page, ...(objects ? ['Selected object removed'] : []), 'Nothing to undo');
  });
}

test('presses inside the editor and on the text toolbar leave it open', async ({ page }) => {
  await openEditor(page);
  await writeText(page, 60, 60, 'abc');
  await editorEl(page).click();
  await page.locator('#runtimeTextSize').click();
  await page.locator('#runtimeTextFont').click();
  await expect(editorEl(page)).toHaveCount(1);
  await expect(status(page)).toHaveText(EDITING);
});

test('SIZE and FONT restyle the editor; TEXT and FILL become the palette and keep them', async ({ page }) => {
  await openEditor(page);
  await writeText(page, 60, 60, 'abc');
  const size = page.locator('#runtimeTextSize');
  await expect(size).toHaveValue('28');
  await size.selectText();
  await page.keyboard.press('1');
  await expect(size).toHaveValue('8');
  await size.fill('200');
  await expect(size).toHaveValue('160');
  await size.fill('40');
  await page.locator('#runtimeTextFont').selectOption('Georgia');
  await page.locator('#runtimeTextColor').fill('#00ff00');
  await page.locator('#runtimeFillColor').fill('#0000ff');
  const look = await editorEl(page).evaluate((el) => ({
    size: el.style.fontSize, font: el.style.fontFamily, colour: getComputedStyle(el).color, data: { ...el.dataset },
  }));
  expect(look.size).toBe('40px');
  expect(look.font).toBe('Georgia');
  expect(look.colour).toBe('rgb(0, 255, 0)');
  expect(look.data).toMatchObject({ fontSize: '40', fontFamily: 'Georgia', stroke: '#00ff00', fill: '#0000ff' });
  await expect(page.locator('#strokeColor')).toHaveValue('#00ff00');
  await expect(page.locator('#fillColor')).toHaveValue('#0000ff');
  const stored = JSON.parse(await page.evaluate(() => localStorage.getItem('lumarelloPaletteConfig')));
  expect(stored).toMatchObject({ stroke: '#00ff00', fill: '#0000ff' });
});

test('a text box opens over the dragged rectangle, or 160 x 42 from a click, and commits its box', async ({ page }) => {
  await openEditor(page);
  await page.locator('#fillColor').fill('#0000ff');
  await page.locator('#alpha').fill('100');
  await tool(page, 'filledtext').click();
  await click(page, 300, 250);
  const clickBox = await editorEl(page).boundingBox();
  expect([clickBox.width, clickBox.height]).toEqual([160, 42]);
  await expect(editorEl(page)).toHaveClass(/\bbox-editor\b/);
  const a = await client(page, 40, 40);
  const b = await client(page, 240, 140);
  await page.mouse.move(a.x, a.y); // finishes the empty box editor, then draws the next rectangle
  await page.mouse.down();
  await page.mouse.move(b.x, b.y, { steps: 4 });
  await page.mouse.up();
  await expect(editorEl(page)).toHaveCount(1);
  const box = await editorEl(page).boundingBox();
  expect([Math.round(box.x - a.x), Math.round(box.y - a.y), Math.round(box.width), Math.round(box.height)]).toEqual([0, 0, 200, 100]);
  await page.keyboard.insertText('Boxed');
  await page.locator('#runtimeTextDone').click();
  await expect(status(page)).toHaveText('Text committed');
  await tool(page, 'select').click();
  await click(page, 350, 20);
  expect(await countPixels(page, { x: 45, y: 100, w: 190, h: 35 }, [0, 0, 255])).toBeGreaterThan(5000);
  expect(await countPixels(page, { x: 245, y: 100, w: 20, h: 20 }, [0, 0, 255])).toBe(0);
});

test('Shift-drag and the move button drag the editor, held inside the canvas', async ({ page }) => {
  await openEditor(page);
  await writeText(page, 100, 100, 'drag me');
  const canvas = await page.locator('#canvas').boundingBox();
  const start = await editorEl(page).boundingBox();
  await page.keyboard.down('Shift');
  await page.mouse.move(start.x + 10, start.y + 10);
  await page.mouse.down();
  await page.mouse.move(start.x - 500, start.y - 500, { steps: 3 });
  await page.mouse.up();
  await page.keyboard.up('Shift');
  let now = await editorEl(page).boundingBox();
  expect([now.x, now.y]).toEqual([canvas.x, canvas.y]);
  expect(await editorEl(page).evaluate((el) => [el.dataset.x1, el.dataset.y1])).toEqual(['0', '0']);

  const move = await page.locator('#runtimeTextMove').boundingBox();
  await page.mouse.move(move.x + 5, move.y + 5);
  await page.mouse.down();
  await page.mouse.move(move.x + 35, move.y + 25, { steps: 3 });
  await page.mouse.up();
  now = await editorEl(page).boundingBox();
  expect([Math.round(now.x - canvas.x), Math.round(now.y - canvas.y)]).toEqual([30, 20]);
  await expect(editorEl(page)).toHaveText('drag me');
  await page.locator('#runtimeTextDone').click();
  await expect(status(page)).toHaveText('Text committed');
});

test('the toolbar goes below an editor near the top and stays 8 inside the window', async ({ page }) => {
  await openEditor(page, 1200, 800); // fills the canvas shell, so its top is near the window's
  const bar = page.locator('#runtimeTextToolbar');
  await writeText(page, 1190, 0, 'x');
  const e = await editorEl(page).boundingBox();
  const t = await bar.boundingBox();
  expect(e.y - t.height - 8).toBeLessThan(8);
  expect(t.y).toBeCloseTo(e.y + e.height + 8, 0);
  expect(t.x + t.width).toBeCloseTo(1180 - 8, 0);

  await click(page, 100, 400); // a new editor: the toolbar is back above, at its left edge
  const e2 = await editorEl(page).boundingBox();
  const t2 = await bar.boundingBox();
  expect(t2.y + t2.height).toBeCloseTo(e2.y - 8, 0);
  expect(t2.x).toBeCloseTo(e2.x, 0);
});

test('the extent of a committed text counts characters, not UTF-16 units', async ({ page }) => {
  await openEditor(page, 800, 300);
  // 30 narrow characters outside the 16-bit range: the editor's own box is far narrower than
  // the estimate, 100 + 30 x 28 x 0.62 = 620.8 (twice the units would give 1141.6)
  await writeText(page, 100, 50, '\u{1D422}'.repeat(30));
  await page.locator('#runtimeTextDone').click();
  await expect(status(page)).toHaveText('Text committed');
  await tool(page, 'select').click();
  for (const [x, y, expected] of [[750, 250, 'Select tool'], [614, 70, 'Object updated'], [750, 250, 'Select tool'],
    [628, 70, 'Select tool']]) {
    await click(page, x, y);
    await expect(status(page), `${x}, ${y}`).toHaveText(expected);
  }
});

test('the actions menu closes on a Shift-press on an open editor and on a press on its move button', async ({ page }) => {
  await openEditor(page);
  const menu = page.locator('#actionsMenu');
  const openMenu = async () => {
    // from the keyboard, so the press that opens it does not finish the editor
    await page.locator('#actionsBtn').focus();
    await page.keyboard.press('Enter');
    await expect(menu).toBeVisible();
  };
  await writeText(page, 100, 100, 'menu');
  for (const [what, target] of [['Shift-press', editorEl(page)], ['move button', page.locator('#runtimeTextMove')]]) {
    await openMenu();
    const box = await target.boundingBox();
    if (what === 'Shift-press') await page.keyboard.down('Shift');
    await page.mouse.move(box.x + 5, box.y + 5);
    await page.mouse.down();
    await page.mouse.up();
    await page.keyboard.up('Shift');
    await expect(menu, what).toBeHidden();
    await expect(editorEl(page), what).toHaveText('menu');
  }
});
