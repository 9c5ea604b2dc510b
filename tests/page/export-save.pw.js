import { test, expect, openPage } from './fixtures.js';
import {
  BLUE, expectStatus, loadBase, answerSaves, callsOf, pngPixels, pngCountOther, canvasPixels,
  canvasEqualsPng, clientPoint, typeText, makePicture, dropPaths, savedPng,
} from './layers-support.js';
import { openSourcePage } from './capture-support.js';

const DIALOG = 'plugin:dialog|save';
const WRITE = 'save_png_to_path';
const FILTERS = [{ name: 'PNG Image', extensions: ['png'] }];

async function menuEntry(page, id) {
  await page.click('#actionsBtn');
  await page.click(`#${id}`);
  await expect(page.locator('#actionsMenu')).toBeHidden();
}

const dialogPaths = async (page) => (await callsOf(page, DIALOG)).map((a) => a.options.defaultPath);
const writtenPaths = async (page) => (await callsOf(page, WRITE)).map((a) => a.path);

const lastWrittenPng = savedPng;

// Select tool, then a press on an empty spot: nothing is selected any more.
async function deselect(page, x, y) {
  await page.click('#toolButtons [data-tool="select"]');
  const p = await clientPoint(page, x, y);
  await page.mouse.click(p.x, p.y);
  await expectStatus(page, 'Select tool');
}

// The first-run panel would cover the page; it is dismissed in an earlier run.
const SEEN = { storage: { lumarelloFirstRunSeen: '1' } };

test.beforeEach(async ({ page }) => {
  await openPage(page, SEEN);
});

test('with no base image neither entry asks or writes', async ({ page }) => {
  await answerSaves(page, '/home/u/x.png');
  for (const id of ['saveBtn', 'saveAsBtn']) {
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await menuEntry(page, id);
    await expectStatus(page, 'Nothing to save');
  }
  expect(await callsOf(page, DIALOG)).toEqual([]);
  expect(await callsOf(page, WRITE)).toEqual([]);
});

test('Save asks once, then reuses the path; Save As proposes it and changes it', async ({ page }) => {
  await loadBase(page, 320, 200, 'rgb(40,120,200)');
  await answerSaves(page, '/home/u/shot.png');

  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');
  expect(await callsOf(page, DIALOG)).toEqual([{ options: { defaultPath: 'lumarello.png', filters: FILTERS } }]);
  const first = (await callsOf(page, WRITE))[0];
  expect(first.path).toBe('/home/u/shot.png');
  expect(first).toEqual({ pixels: { byteLength: 320 * 200 * 4 }, width: 320, height: 200, path: '/home/u/shot.png' });

  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');
  expect(await dialogPaths(page)).toEqual(['lumarello.png']);

  // A path without ".png" is written exactly as the dialog gives it, and becomes the Save path.
  await answerSaves(page, '/home/u/other');
  await menuEntry(page, 'saveAsBtn');
  await expectStatus(page, 'Saved');
  await page.evaluate(() => { document.getElementById('status').textContent = ''; });
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');
  expect(await dialogPaths(page)).toEqual(['lumarello.png', '/home/u/shot.png']);
  expect(await writtenPaths(page)).toEqual(['/home/u/shot.png', '/home/u/shot.png', '/home/u/other', '/home/u/other']);

  // A new picture keeps the path; Reset Workspace forgets it.
  await makePicture(page, '/pics/next.png', 100, 80, 'rgb(220,30,30)');
  await menuEntry(page, 'resetBtn');
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Nothing to save');
  await dropPaths(page, ['/pics/next.png']);
  await expectStatus(page, '100 x 80');
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');
  expect(await dialogPaths(page)).toEqual(['lumarello.png', '/home/u/shot.png', 'lumarello.png']);
});

test('a new capture keeps the save path, so Save writes over the earlier file', async ({ page }) => {
  await loadBase(page, 320, 200, 'rgb(40,120,200)');
  await answerSaves(page, '/home/u/shot.png');
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');

  await makePicture(page, '/pics/screen.png', 1180, 760, 'rgb(220,30,30)');
  await page.evaluate(() => {
    window.__fakeHost.responders.capture_primary_screen = async () => globalThis.__pictures['/pics/screen.png'];
  });
  await page.click('#captureBtn');
  await expectStatus(page, 'Select area');
  await page.mouse.move(100, 100);
  await page.mouse.down();
  await page.mouse.move(300, 250, { steps: 4 });
  await page.mouse.up();
  await expectStatus(page, '200 x 150');

  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');
  expect(await dialogPaths(page)).toEqual(['lumarello.png']);
  expect(await writtenPaths(page)).toEqual(['/home/u/shot.png', '/home/u/shot.png']);
  expect((await pngPixels(page, await lastWrittenPng(page))).width).toBe(200);
});

for (const [entry, answer] of [['saveBtn', null], ['saveAsBtn', null], ['saveBtn', '']]) {
  test(`closing the dialog of ${entry} without a path (${JSON.stringify(answer)}) writes nothing`, async ({ page }) => {
    await loadBase(page, 320, 200, 'rgb(40,120,200)');
    await answerSaves(page, answer);
    await menuEntry(page, entry);
    await expectStatus(page, 'Save canceled');
    await menuEntry(page, 'saveBtn');
    await expectStatus(page, 'Save canceled');
    expect(await dialogPaths(page)).toEqual(['lumarello.png', 'lumarello.png']);
    expect(await callsOf(page, WRITE)).toEqual([]);
  });
}

const FAILURES = [
  { entry: 'saveBtn', fail: 'write', status: 'Save failed: Failed to save PNG: No such file or directory (os error 2)' },
  { entry: 'saveAsBtn', fail: 'write', status: 'Save As failed: Failed to save PNG: No such file or directory (os error 2)' },
  { entry: 'saveBtn', fail: 'dialog', status: 'Save failed: dialog unavailable' },
  { entry: 'saveAsBtn', fail: 'dialog', status: 'Save As failed: dialog unavailable' },
  { entry: 'saveBtn', fail: 'malformed', status: 'Save failed: Error: Malformed reply from host' },
];

for (const c of FAILURES) {
  test(`a failing ${c.fail} under ${c.entry} shows "${c.status}"`, async ({ page }) => {
    await loadBase(page, 320, 200, 'rgb(40,120,200)');
    await page.evaluate((fail) => {
      const host = window.__fakeHost;
      host.responders['plugin:dialog|save'] = async () => {
        if (fail === 'dialog') throw 'dialog unavailable';
        return '/gone/shot.png';
      };
      host.responders.save_png_to_path = async () => {
        throw 'Failed to save PNG: No such file or directory (os error 2)';
      };
      if (fail === 'malformed') {
        const handler = window.webkit.messageHandlers.lumarello;
        const post = handler.postMessage.bind(handler);
        handler.postMessage = async (m) => (m.cmd === 'save_png_to_path' ? { nonsense: true } : post(m));
      }
    }, c.fail);
    await menuEntry(page, c.entry);
    await expectStatus(page, c.status);
    // Nothing was saved, so Save still has no path and asks again.
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await menuEntry(page, 'saveBtn');
    await expectStatus(page, c.status.replace(/^Save As failed/, 'Save failed'));
    expect((await callsOf(page, DIALOG)).length).toBe(2);
  });
}

test('a write that fails after a save keeps the path: a second Save tries it again', async ({ page }) => {
  await loadBase(page, 320, 200, 'rgb(40,120,200)');
  await answerSaves(page, '/tmp/shots/a.png');
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');
  await page.evaluate(() => {
    window.__fakeHost.responders.save_png_to_path = async () => {
      throw 'Failed to save PNG: No such file or directory (os error 2)';
    };
  });
  for (let i = 0; i < 2; i += 1) {
    await page.evaluate(() => { document.getElementById('status').textContent = ''; });
    await menuEntry(page, 'saveBtn');
    await expectStatus(page, 'Save failed: Failed to save PNG: No such file or directory (os error 2)');
  }
  expect(await writtenPaths(page)).toEqual(['/tmp/shots/a.png', '/tmp/shots/a.png', '/tmp/shots/a.png']);
  expect((await callsOf(page, DIALOG)).length).toBe(1);
});

test('the file is the full-size picture with a selected arrow but no frame or handles', async ({ page }) => {
  await loadBase(page, 1920, 1080, 'rgb(40,120,200)');
  const shown = await page.evaluate(() => document.getElementById('canvas').getBoundingClientRect().width);
  expect(shown).toBeLessThan(1920);

  await page.click('#toolButtons [data-tool="arrow"]');
  const from = await clientPoint(page, 400, 300);
  const to = await clientPoint(page, 800, 600);
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move(to.x, to.y, { steps: 4 });
  await page.mouse.up();

  await answerSaves(page, '/home/u/arrow.png');
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Saved');
  const dataUrl = await lastWrittenPng(page);
  // (800, 300) is the arrow's "ne" handle: on screen, not in the file.
  const png = await pngPixels(page, dataUrl, [[800, 300], [600, 450]]);
  expect([png.width, png.height]).toEqual([1920, 1080]);
  expect(png.at[0]).toEqual(BLUE);
  expect(png.at[1]).not.toEqual(BLUE);
  expect((await canvasPixels(page, [[800, 300]]))[0]).not.toEqual(BLUE);
  expect(await canvasEqualsPng(page, dataUrl)).toBe(false);
  await deselect(page, 1700, 1000);
  expect(await canvasEqualsPng(page, dataUrl)).toBe(true);
});

test('text being edited is committed and saved, and stays selected on screen', async ({ page }) => {
  await loadBase(page, 800, 500, 'rgb(40,120,200)');
  await typeText(page, 100, 100, 'Hello');
  await answerSaves(page, '/home/u/text.png');
  // A click without a pointer press, so only Save itself can finish the text.
  await page.evaluate(() => document.getElementById('saveBtn').click());
  await expectStatus(page, 'Saved');
  await expect(page.locator('.text-editor')).toHaveCount(0);
  const dataUrl = await lastWrittenPng(page);
  expect(await pngCountOther(page, dataUrl, [100, 100, 200, 40], BLUE)).toBeGreaterThan(20);
  expect(await canvasEqualsPng(page, dataUrl)).toBe(false);
  await deselect(page, 700, 450);
  expect(await canvasEqualsPng(page, dataUrl)).toBe(true);
});

// A base larger than the engine can export: its PNG comes back empty ("data:,").
test('a picture too large to export is refused by Save, Save As and Upload and nothing leaves the page', async ({ page }) => {
  // The page's own modules, so the test can hand it a base of that size.
  await openSourcePage(page);
  await answerSaves(page, '/home/u/huge.png');
  await page.evaluate(async () => {
    const { setBaseCanvas } = await import('/src/editor/picture.js');
    const huge = document.createElement('canvas');
    huge.width = 20000;
    huge.height = 20000;
    setBaseCanvas(huge);
  });
  await expectStatus(page, '20000 x 20000');
  await menuEntry(page, 'saveBtn');
  await expectStatus(page, 'Save failed: the picture is too large to export (20000 x 20000)');
  await menuEntry(page, 'saveAsBtn');
  await expectStatus(page, 'Save As failed: the picture is too large to export (20000 x 20000)');
  await page.evaluate(async () => {
    const { storeUploadConfig } = await import('/src/export/settings.js');
    storeUploadConfig({ baseUrl: 'http://127.0.0.1:9', token: 't', galleryId: 'g', galleryName: '' });
    window.__posts = 0;
    const send = window.fetch;
    window.fetch = (...args) => { window.__posts++; return send(...args); };
  });
  await menuEntry(page, 'uploadBtn');
  await expectStatus(page, 'Upload failed: the picture is too large to export (20000 x 20000)');
  expect(await callsOf(page, WRITE)).toEqual([]);
  expect(await page.evaluate(() => window.__posts)).toBe(0);
});
