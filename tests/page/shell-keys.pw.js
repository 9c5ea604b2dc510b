// The window's key rules: PrintScreen, Delete / Backspace outside typing fields, Escape.
import { test, expect, openPage } from './fixtures.js';

const SEEN = { lumarelloFirstRunSeen: '1' };

// A 200 x 100 red base image, delivered as a file dropped onto the window.
async function loadRedBase(page) {
  await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 200;
    c.height = 100;
    const ctx = c.getContext('2d');
    ctx.fillStyle = '#ff0000';
    ctx.fillRect(0, 0, 200, 100);
    const url = c.toDataURL('image/png');
    window.__fakeHost.responders.load_image_file_as_data_url = async () => url;
    window.__fakeHost.emit('shell://drag-drop', { type: 'drop', paths: ['/pictures/red.png'] });
  });
  await expect(page.locator('#status')).toHaveText('200 x 100');
}

// Draws a box with the box tool; it is selected afterwards.
async function drawBox(page) {
  await page.click('#toolButtons [data-tool="rect"]');
  const box = await page.locator('#canvas').boundingBox();
  await page.mouse.move(box.x + box.width * 0.3, box.y + box.height * 0.3);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width * 0.7, box.y + box.height * 0.7, { steps: 4 });
  await page.mouse.up();
}

// True while anything but the red base shows on the editor canvas.
function canvasHasMarks(page) {
  return page.evaluate(() => {
    const c = document.getElementById('canvas');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < data.length; i += 4) {
      if (data[i] !== 255 || data[i + 1] !== 0 || data[i + 2] !== 0) return true;
    }
    return false;
  });
}

const FIELDS = [
  ['the line-width field', async () => '#lineWidth', '4', ''],
  ['the Base URL field', async (page) => {
    await page.click('#actionsBtn');
    await page.click('#settingsMenuBtn');
    await page.fill('#baseUrlInput', 'shots.example.com');
    return '#baseUrlInput';
  }, 'shots.example.com', 'shots.example.co'],
];

for (const [name, prepare, before, after] of FIELDS) {
  test(`Backspace in ${name} edits it and deletes no object; elsewhere it deletes the selection`, async ({ page }) => {
    await openPage(page, { storage: SEEN });
    await loadRedBase(page);
    await drawBox(page);
    expect(await canvasHasMarks(page)).toBe(true);
    const selector = await prepare(page);
    await expect(page.locator(selector)).toHaveValue(before);
    await page.focus(selector);
    await page.keyboard.press('End');
    await page.keyboard.press('Backspace');
    await expect(page.locator(selector)).toHaveValue(after);
    expect(await canvasHasMarks(page)).toBe(true);

    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.press('Backspace');
    await expect.poll(() => canvasHasMarks(page)).toBe(false);
    await expect(page.locator(selector)).toHaveValue(after);
  });
}

test('Delete deletes the selected object when the focus is on a button', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  await loadRedBase(page);
  await drawBox(page);
  await page.focus('#undoBtn');
  await page.keyboard.press('Delete');
  await expect.poll(() => canvasHasMarks(page)).toBe(false);
});

test('PrintScreen starts a capture', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  await page.evaluate(() => { window.__fakeHost.responders['plugin:window|hide'] = () => new Promise(() => {}); });
  await page.keyboard.press('PrintScreen');
  await expect(page.locator('#status')).toHaveText('Preparing capture...');
  expect(await page.evaluate(() => window.__fakeHost.callsOf('plugin:window|hide').length)).toBe(1);
});

test('Escape cancels an open text editor, and on the selection stage cancels the capture', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  await loadRedBase(page);
  await page.click('#toolButtons [data-tool="text"]');
  await page.locator('#canvas').click();
  await expect(page.locator('.text-editor')).toHaveCount(1);
  await page.keyboard.type('abc');
  await page.keyboard.press('Escape');
  await expect(page.locator('.text-editor')).toHaveCount(0);
  await expect(page.locator('#status')).toHaveText('Text canceled');

  await page.evaluate(() => {
    const c = document.createElement('canvas');
    c.width = 64;
    c.height = 48;
    const url = c.toDataURL('image/png');
    window.__fakeHost.responders.capture_primary_screen = async () => url;
  });
  await page.click('#captureBtn');
  await expect(page.locator('#selectionStage')).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(page.locator('#selectionStage')).toBeHidden();
  await expect(page.locator('#status')).toHaveText('Capture canceled');
  await expect(page.locator('#toolbar')).toBeVisible();
});
