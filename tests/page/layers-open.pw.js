import { test, expect, openPage } from './fixtures.js';
import {
  BLUE, RED, makePicture, pictureFile, dropPaths, expectStatus, loadBase, exportedPng,
  pngPixels, canvasPixels, typeText,
} from './layers-support.js';

// The first-run panel would cover the page; it is dismissed in an earlier run.
const SEEN = { storage: { lumarelloFirstRunSeen: '1' } };

test.beforeEach(async ({ page }) => {
  await openPage(page, SEEN);
});

test('the quick buttons sit as a 28 px stack and close the actions menu', async ({ page }) => {
  const stack = await page.locator('.quick-stack').boundingBox();
  const open = await page.locator('#quickOpenImageBtn').boundingBox();
  const shadow = await page.locator('#quickShadowBtn').boundingBox();
  expect([stack.width, stack.height]).toEqual([28, 60]);
  expect([open.width, open.height, shadow.width, shadow.height]).toEqual([28, 28, 28, 28]);
  expect(shadow.y - open.y).toBe(32);

  await page.click('#actionsBtn');
  await expect(page.locator('#actionsMenu')).toBeVisible();
  const chooser = page.waitForEvent('filechooser');
  await page.evaluate(() => document.getElementById('quickOpenImageBtn').click());
  await chooser;
  await expect(page.locator('#actionsMenu')).toBeHidden();
});

test('chosen files: the first becomes the base image, later ones fitted layers; the input is cleared', async ({ page }) => {
  await makePicture(page, '/pics/base.png', 1920, 1080, 'rgb(40,120,200)');
  await makePicture(page, '/pics/red.png', 1000, 500, 'rgb(220,30,30)');
  await makePicture(page, '/pics/small.png', 200, 100, 'rgb(250,250,0)');
  const input = page.locator('#imageFileInput');

  await input.setInputFiles(await pictureFile(page, '/pics/base.png'));
  await expectStatus(page, '1920 x 1080');
  await expect(input).toHaveValue('');
  await input.setInputFiles(await pictureFile(page, '/pics/red.png'));
  await expectStatus(page, 'Image overlay added');
  await expect(input).toHaveValue('');
  // The status already reads the same text; cleared so that the wait is for the second layer.
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await input.setInputFiles(await pictureFile(page, '/pics/small.png'));
  await expectStatus(page, 'Image overlay added');

  // The newest layer is selected: its rotate stem shows on screen above its top edge.
  const YELLOW = [250, 250, 0, 255];
  expect(await canvasPixels(page, [[960, 470]])).toEqual([[69, 220, 255, 255]]);

  // 1000 x 500 -> 730 x 365 at (595, 358); 200 x 100 stays at (860, 490).
  const png = await pngPixels(page, await exportedPng(page), [
    [595, 358], [594, 358], [595, 357], [1324, 722], [1325, 722], [1324, 723],
    [860, 490], [859, 490], [1059, 589], [1060, 589], [960, 470],
  ]);
  expect(png.at).toEqual([RED, BLUE, BLUE, RED, BLUE, BLUE, YELLOW, RED, YELLOW, RED, RED]);
});

test('choosing the same file twice adds two layers', async ({ page }) => {
  await loadBase(page, 600, 400, 'rgb(40,120,200)');
  await makePicture(page, '/pics/red.png', 100, 100, 'rgb(220,30,30)');
  const file = await pictureFile(page, '/pics/red.png');
  const input = page.locator('#imageFileInput');
  for (let i = 0; i < 2; i += 1) {
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await input.setInputFiles(file);
    await expectStatus(page, 'Image overlay added');
  }
  await page.click('#undoBtn');
  expect((await pngPixels(page, await exportedPng(page), [[300, 200]])).at).toEqual([RED]);
  await page.click('#undoBtn');
  expect((await pngPixels(page, await exportedPng(page), [[300, 200]])).at).toEqual([BLUE]);
});

test('a chosen file that is not an image is refused', async ({ page }) => {
  await page.locator('#imageFileInput').setInputFiles({ name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('hello') });
  await expectStatus(page, 'Choose an image file');
  await expect(page.locator('#canvas')).toBeHidden();
});

test('the shadow button toggles the shadow of the selected image layer only', async ({ page }) => {
  await loadBase(page, 600, 400, 'rgb(40,120,200)');
  await page.click('#quickShadowBtn');
  await expectStatus(page, 'Select an image layer first');

  await makePicture(page, '/pics/red.png', 100, 100, 'rgb(220,30,30)');
  await dropPaths(page, ['/pics/red.png']);
  await expectStatus(page, 'Image overlay added');
  // the layer is (250, 150)-(350, 250); its shadow falls 4 right and 5 down
  const nearShadow = [[353, 254]];
  for (const [status, shaded] of [['Image shadow on', true], ['Image shadow off', false]]) {
    await page.click('#quickShadowBtn');
    await expectStatus(page, status);
    const [px] = (await pngPixels(page, await exportedPng(page), nearShadow)).at;
    if (shaded) expect(px[2]).toBeLessThan(BLUE[2] - 20);
    else expect(px).toEqual(BLUE);
  }

  // With a text open, the press commits it first; the text is then the selected object.
  await typeText(page, 40, 40, 'note');
  await page.click('#quickShadowBtn');
  await expectStatus(page, 'Select an image layer first');
  await expect(page.locator('.text-editor')).toHaveCount(0);
});
