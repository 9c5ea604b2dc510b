// The real program with files from outside: pictures dragged in from another program, and Save
// through the GTK save dialog.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { createHash } from 'node:crypto';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { dragFiles, recordHostEvents } from './lib/drag.js';
import { dialogOpen, waitForDialog, focusedFieldText, typePathAndConfirm, cancelDialog, waitForDialogGone } from './lib/dialog.js';
import { blackPng, decodePng, encodePng } from './lib/png.js';

const BASE = { width: 400, height: 300, pixel: (x, y) => [(x * 7) & 255, (y * 5) & 255, (x + y) & 255, 255] };
// 100 x 50 fits unchanged into 38 % of 400 x 300, centred at (150, 125).
const LAYER = { width: 100, height: 50, colour: [230, 40, 60, 255], box: { x1: 150, y1: 125, x2: 250, y2: 175 } };

let session;
let home;
let app;
let files;

before(async () => {
  session = await startSession({ width: 1600, height: 1000 });
  home = makeHome();
  app = await startApp(session, home);
  const id = await waitFor(() => app.windowId(), { what: 'the main window' });
  // Room on the right for the drag source.
  session.x('xdotool', ['windowmove', '--sync', id, '0', '0']);
  await app.page.exec("document.getElementById('firstRunSkipBtn')?.click()");
  files = join(home.home, 'files');
  mkdirSync(join(files, 'a folder'), { recursive: true });
  writeFileSync(join(files, 'base.png'), encodePng(BASE.width, BASE.height, BASE.pixel));
  writeFileSync(join(files, 'layer.png'), encodePng(LAYER.width, LAYER.height, () => LAYER.colour));
  writeFileSync(join(files, 'notes.txt'), 'not a picture\n');
});

after(async () => {
  await app?.stop();
  home?.remove();
  await session?.stop();
});

// The canvas's size and the SHA-256 of its RGBA pixels (the pixels themselves are too many to
// carry back through WebDriver in one reply).
function canvasDigest() {
  return app.page.execAsync(`
    const canvas = document.getElementById('canvas');
    const bytes = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
    return { width: canvas.width, height: canvas.height, sha256: Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join('') };`);
}

const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function canvasPixel(x, y) {
  return app.page.exec("return Array.from(document.getElementById('canvas').getContext('2d').getImageData(arguments[0], arguments[1], 1, 1).data)", x, y);
}

function expectedPicture() {
  const { x1, y1, x2, y2 } = LAYER.box;
  const rgba = Buffer.alloc(BASE.width * BASE.height * 4);
  for (let y = 0; y < BASE.height; y++) {
    for (let x = 0; x < BASE.width; x++) {
      const inLayer = x >= x1 && x < x2 && y >= y1 && y < y2;
      rgba.set(inLayer ? LAYER.colour : BASE.pixel(x, y), (y * BASE.width + x) * 4);
    }
  }
  return rgba;
}

const dragging = () => app.page.exec("return document.getElementById('workspace').classList.contains('drag-active')");

async function drop(name) {
  await dragFiles(session, [join(files, name)], { from: { x: 1400, y: 60 }, to: { x: 600, y: 420 }, whileOver: dragging });
}

async function statusBecomes(text) {
  await waitFor(async () => (await app.page.status()) === text, { timeout: 30000, what: `the status "${text}"` })
    .catch(async (error) => assert.fail(`${error.message}; the status is "${await app.page.status()}"`));
}

test('dragged in from another program: a PNG becomes the base image, the next an image layer; other files are refused', async () => {
  const log = await recordHostEvents(app.page, 'shell://drag-drop');
  // Drops that the web view itself took would reach the page's document as drag events.
  await app.page.exec(`window.__documentDrags = 0;
    for (const type of ['dragenter', 'drop']) window.addEventListener(type, () => { window.__documentDrags += 1; }, true);`);

  await drop('base.png');
  await statusBecomes(`${BASE.width} x ${BASE.height}`);
  const events = (await log.events()).map((e) => e.payload);
  const basePath = join(files, 'base.png');
  assert.deepEqual(events.find((e) => e.type === 'enter')?.paths, [basePath], JSON.stringify(events));
  assert.deepEqual(events.filter((e) => e.type === 'drop').map((e) => e.paths), [[basePath]]);
  assert.equal(events.at(-1).type, 'drop');

  await drop('layer.png');
  await statusBecomes('Image overlay added');
  assert.deepEqual(await canvasPixel(200, 150), LAYER.colour, 'the layer is centred');
  assert.deepEqual(await canvasPixel(20, 20), BASE.pixel(20, 20), 'the base image is around it');

  await drop('notes.txt');
  await statusBecomes('Drop failed: Unsupported image type. Use PNG, JPG, WEBP, GIF, or BMP.');
  await drop('a folder');
  await statusBecomes('Drop failed: Dropped path is not a file.');
  assert.equal(await app.page.exec('return window.__documentDrags'), 0, 'the web view did not take the drops itself');
  assert.equal(await dragging(), false, 'the highlight is off after the drop');
});

test('Save: the dialog proposes "lumarello.png"; cancel, a typed path, a second Save without a dialog, a removed folder', async () => {
  // Deselect the layer, so that the screen shows the picture as it is saved.
  await app.page.exec(`const canvas = document.getElementById('canvas'); const r = canvas.getBoundingClientRect();
    for (const type of ['pointerdown', 'pointerup']) {
      canvas.dispatchEvent(new PointerEvent(type, { bubbles: true, pointerId: 1, isPrimary: true, button: 0, buttons: type === 'pointerdown' ? 1 : 0, clientX: r.left + 3, clientY: r.top + 3 }));
    }`);
  const save = () => app.page.exec("document.getElementById('status').textContent = ''; document.getElementById('saveBtn').click();");
  const pid = app.proc.pid;

  await save();
  let dialog = await waitForDialog(session, pid);
  assert.equal(await focusedFieldText(session, dialog), 'lumarello.png');
  await cancelDialog(session, dialog);
  await statusBecomes('Save canceled');
  await waitForDialogGone(session, pid);

  const folder = join(home.home, 'saved');
  mkdirSync(folder);
  const target = join(folder, 'shot.png');
  // The pixels go to the host's encoder as bytes handed over ahead of the call, by the page
  // process: the slower request road is not taken.
  assert.equal(await app.page.exec('return typeof __lumarelloHandBytes'), 'function');
  await app.page.exec(`window.__posted = []; const send = window.fetch;
    window.fetch = (url, init) => { window.__posted.push([String(url), init?.method, init?.body?.byteLength]); return send(url, init); };`);
  await save();
  dialog = await waitForDialog(session, pid);
  await typePathAndConfirm(session, dialog, target);
  await statusBecomes('Saved');
  assert.deepEqual(await app.page.exec('return window.__posted'), []);
  const file = decodePng(readFileSync(target));
  assert.deepEqual(await canvasDigest(), { width: file.width, height: file.height, sha256: sha256(file.rgba) }, 'the file holds the canvas pixels');
  assert.ok(file.rgba.equals(expectedPicture()), 'the file holds the base image with the layer');

  writeFileSync(target, 'stale');
  await save();
  await statusBecomes('Saved');
  assert.equal(dialogOpen(session, pid), false, 'no dialog for the second Save');
  assert.ok(decodePng(readFileSync(target)).rgba.equals(file.rgba), 'the second Save wrote the same file');

  rmSync(folder, { recursive: true });
  await save();
  await statusBecomes('Save failed: Failed to save PNG: No such file or directory (os error 2)');
  assert.equal(existsSync(folder), false, 'the folder is not made again');
  assert.equal(dialogOpen(session, pid), false);
});

// The engine holds no pixels for a canvas this large: its export comes back empty, and no file
// may be written for it.
test('Save of a picture too large to export: the status says so and nothing is written', async () => {
  await app.page.exec("document.getElementById('resetBtn').click()");
  writeFileSync(join(files, 'huge.png'), blackPng(20000, 20000));
  await drop('huge.png');
  await statusBecomes('20000 x 20000');
  const target = join(home.home, 'huge-saved.png');
  await app.page.exec("document.getElementById('status').textContent = ''; document.getElementById('saveBtn').click();");
  const dialog = await waitForDialog(session, app.proc.pid);
  await typePathAndConfirm(session, dialog, target);
  await statusBecomes('Save failed: the picture is too large to export (20000 x 20000)');
  await app.page.exec("document.getElementById('status').textContent = ''; document.getElementById('saveAsBtn').click();");
  const again = await waitForDialog(session, app.proc.pid);
  await typePathAndConfirm(session, again, target);
  await statusBecomes('Save As failed: the picture is too large to export (20000 x 20000)');
  assert.equal(existsSync(target), false, 'no file for a picture that could not be exported');
});
