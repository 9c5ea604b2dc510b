// Tools on the editor canvas: drawing, picking, transforms, Undo, Delete and Reset Workspace,
// seen through the status line and the canvas's pixels.
import { test, expect, openPage } from './fixtures.js';
import {
  pngBytes, clientPoint as client, pressAt as press, clickAt as click, undoExpect,
} from './layers-support.js';

const RED = [255, 0, 0];

async function choosePicture(page, width, height, colour) {
  await page.setInputFiles('#imageFileInput', { name: 'pic.png', mimeType: 'image/png', buffer: await pngBytes(page, width, height, colour) });
}

// A 400 x 300 grey base shown at natural size, red lines, a transparent fill.
async function openEditor(page) {
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1' } });
  await choosePicture(page, 400, 300, '#808080');
  await expect(page.locator('#status')).toHaveText('400 x 300');
  await page.locator('#strokeColor').fill('#ff0000');
  await page.locator('#alpha').fill('0');
}

async function moveTo(page, x, y, steps = 4) {
  const p = await client(page, x, y);
  await page.mouse.move(p.x, p.y, { steps });
}

async function drag(page, from, to) {
  await press(page, from[0], from[1]);
  await moveTo(page, to[0], to[1]);
  await page.mouse.up();
}

async function pixel(page, x, y) {
  return page.evaluate(([px, py]) => Array.from(
    document.getElementById('canvas').getContext('2d').getImageData(px, py, 1, 1).data.slice(0, 3),
  ), [x, y]);
}

async function allPixels(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join(',');
  });
}

const status = (page) => page.locator('#status');
const tool = (page, id) => page.locator(`#toolButtons [data-tool="${id}"]`);

test('choosing a tool marks only its button and reports it', async ({ page }) => {
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1' } });
  await expect(page.locator('#toolButtons .active')).toHaveAttribute('data-tool', 'select');
  for (const [id, text] of [['roundrect', 'roundrect tool'], ['filledtext', 'filledtext tool'], ['select', 'select tool']]) {
    await tool(page, id).click();
    await expect(status(page)).toHaveText(text);
    await expect(page.locator('#toolButtons .active')).toHaveCount(1);
    await expect(tool(page, id)).toHaveClass(/\bactive\b/);
  }
});

test('a box-tool click appends a selected empty box; a pencil click leaves a dot', async ({ page }) => {
  await openEditor(page);
  await tool(page, 'rect').click();
  await click(page, 50, 50);
  await page.keyboard.press('Delete');
  await expect(status(page)).toHaveText('Selected object deleted');
  await click(page, 50, 50);
  await undoExpect(page, 'Selected object removed', 'Nothing to undo');

  await tool(page, 'pencil').click();
  await press(page, 200, 150);
  await expect(status(page)).toHaveText('Drawing');
  await page.mouse.up();
  expect(await pixel(page, 200, 150)).toEqual(RED);
  await undoExpect(page, 'Selected object removed', 'Nothing to undo');
  expect(await pixel(page, 200, 150)).toEqual([128, 128, 128]);
});

test('a corner of an unselected box moves it; pressed again it resizes it about the far corner', async ({ page }) => {
  await openEditor(page);
  await tool(page, 'rect').click();
  await drag(page, [200, 160], [100, 100]); // drawn from bottom right to top left
  await tool(page, 'select').click();
  await click(page, 300, 250);
  await expect(status(page)).toHaveText('Select tool');

  await press(page, 103, 103);
  await expect(status(page)).toHaveText('Move object');
  await page.mouse.up();
  await expect(status(page)).toHaveText('Object updated');

  await press(page, 103, 103);
  await expect(status(page)).toHaveText('Resize object');
  await moveTo(page, 60, 60);
  await page.mouse.up();
  await expect(status(page)).toHaveText('Object updated');
  await click(page, 300, 250); // drop the decoration before reading pixels

  expect(await pixel(page, 60, 110)).toEqual(RED); // new left edge
  expect(await pixel(page, 130, 60)).toEqual(RED); // new top edge
  expect(await pixel(page, 200, 110)).toEqual(RED); // right edge stayed
  expect(await pixel(page, 130, 160)).toEqual(RED); // bottom edge stayed
  expect(await pixel(page, 100, 130)).toEqual([128, 128, 128]); // old left edge gone
});

test('an image layer turned a quarter turn by its knob, and a turn back to the press point', async ({ page }) => {
  await openEditor(page);
  await choosePicture(page, 120, 60, '#0000ff'); // centred: 140..260 x 120..180
  await expect(status(page)).toHaveText('Image overlay added');
  await press(page, 200, 86); // the knob, 34 above the top edge's middle
  await expect(status(page)).toHaveText('Rotate object');
  await moveTo(page, 264, 150, 8);
  await page.mouse.up();
  await expect(status(page)).toHaveText('Object updated');
  await click(page, 20, 20);
  expect(await pixel(page, 200, 100)).toEqual([0, 0, 255]); // now 170..230 x 90..210
  expect(await pixel(page, 150, 150)).toEqual([128, 128, 128]);

  const before = await allPixels(page);
  await press(page, 200, 150); // select it (the body)
  await page.mouse.up();
  await press(page, 264, 150); // the knob has turned with the layer
  await expect(status(page)).toHaveText('Rotate object');
  await moveTo(page, 120, 40, 6);
  await moveTo(page, 264, 150, 6);
  await page.mouse.up();
  await click(page, 20, 20);
  expect(await allPixels(page)).toBe(before);
});

test('Undo removes open text, the mark being drawn, the selection, then the last object', async ({ page }) => {
  await openEditor(page);
  await tool(page, 'text').click();
  await click(page, 50, 200);
  await expect(page.locator('.text-editor')).toHaveCount(1);
  await undoExpect(page, 'Text canceled');
  await expect(page.locator('.text-editor')).toHaveCount(0);

  await tool(page, 'rect').click();
  await press(page, 10, 10);
  await moveTo(page, 40, 40);
  await page.evaluate(() => document.getElementById('undoBtn').click()); // while the button is held
  await expect(status(page)).toHaveText('Current mark canceled');
  await page.mouse.up();
  await undoExpect(page, 'Nothing to undo');

  for (const x of [20, 120, 220]) await drag(page, [x, 20], [x + 40, 60]);
  await tool(page, 'select').click();
  await click(page, 40, 40);
  await expect(status(page)).toHaveText('Object updated');
  await undoExpect(page, 'Selected object removed');
  expect([await pixel(page, 20, 40), await pixel(page, 120, 40), await pixel(page, 220, 40)])
    .toEqual([[128, 128, 128], RED, RED]);
  await undoExpect(page, 'Undo');
  expect([await pixel(page, 120, 40), await pixel(page, 220, 40)]).toEqual([RED, [128, 128, 128]]);
  await undoExpect(page, 'Undo');
  expect(await pixel(page, 120, 40)).toEqual([128, 128, 128]);
  await undoExpect(page, 'Nothing to undo');
});

test('a cancelled pointer ends a drag as a release would', async ({ page }) => {
  await openEditor(page);
  await tool(page, 'rect').click();
  const a = await client(page, 100, 100);
  const b = await client(page, 150, 140);
  // The system takes the pointer away: no release ever arrives.
  await page.evaluate(([from, to]) => {
    const canvas = document.getElementById('canvas');
    const at = (type, p) => canvas.dispatchEvent(new PointerEvent(type, {
      pointerId: 7, clientX: p.x, clientY: p.y, bubbles: true, isPrimary: true,
    }));
    at('pointerdown', from);
    at('pointermove', to);
    at('pointercancel', to);
  }, [a, b]);
  expect(await pixel(page, 100, 120)).toEqual(RED);
  await undoExpect(page, 'Selected object removed', 'Nothing to undo');
});

test('Reset Workspace empties the editor, keeps tool and palette, and the next Save asks again', async ({ page }) => {
  await openEditor(page);
  await page.evaluate(() => {
    window.__fakeHost.responders['plugin:dialog|save'] = async () => '/tmp/out.png';
    window.__fakeHost.responders.save_png_to_path = async ({ path }) => path;
  });
  await tool(page, 'arrow').click();
  await drag(page, [20, 20], [200, 100]);
  const dialogs = () => page.evaluate(() => window.__fakeHost.callsOf('plugin:dialog|save').length);
  for (const id of ['#actionsBtn', '#saveBtn']) await page.locator(id).click();
  await expect(status(page)).toHaveText('Saved');
  for (const id of ['#actionsBtn', '#saveBtn']) await page.locator(id).click();
  await expect(status(page)).toHaveText('Saved');
  expect(await dialogs()).toBe(1);
  const storedPalette = await page.evaluate(() => localStorage.getItem('lumarelloPaletteConfig'));

  for (const id of ['#actionsBtn', '#resetBtn']) await page.locator(id).click();
  await expect(status(page)).toHaveText('Workspace reset');
  await expect(page.locator('#canvas')).toBeHidden();
  await expect(page.locator('#hint')).toBeVisible();
  await expect(page.locator('#actionsMenu')).toBeHidden();
  await expect(tool(page, 'arrow')).toHaveClass(/\bactive\b/);
  await expect(page.locator('#strokeColor')).toHaveValue('#ff0000');
  expect(await page.evaluate(() => localStorage.getItem('lumarelloPaletteConfig'))).toBe(storedPalette);
  await undoExpect(page, 'Nothing to undo');

  await choosePicture(page, 400, 300, '#808080');
  await expect(status(page)).toHaveText('400 x 300');
  for (const id of ['#actionsBtn', '#saveBtn']) await page.locator(id).click();
  await expect(status(page)).toHaveText('Saved');
  expect(await dialogs()).toBe(2);
});
