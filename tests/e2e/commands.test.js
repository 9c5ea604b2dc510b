// The four native commands called by the real page through the real bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { pageCall } from './lib/calls.js';
import { dataUrlBytes, decodePng, encodePng, pngChunks } from './lib/png.js';

const SCREEN = { width: 1400, height: 900 };
const ROOT_COLOUR = [0x33, 0x66, 0xcc, 255];

let session;
let home;
let app;

before(async () => {
  session = await startSession(SCREEN);
  session.x('xsetroot', ['-solid', '#3366cc']);
  home = makeHome();
  // The pictures folder under a name of the user's choosing; Downloads exists too and is not used.
  for (const folder of ['Shots', 'Downloads']) mkdirSync(join(home.home, folder));
  mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(home.env.XDG_CONFIG_HOME, 'user-dirs.dirs'), 'XDG_PICTURES_DIR="$HOME/Shots"\nXDG_DOWNLOAD_DIR="$HOME/Downloads"\n');
  app = await startApp(session, home);
  const id = await waitFor(() => app.windowId(), { what: 'the main window' });
  session.x('xdotool', ['windowmove', '--sync', id, '0', '0']);
});

after(async () => {
  await app?.stop();
  home?.remove();
  await session?.stop();
});

async function capture(args) {
  const reply = await pageCall(app.page, 'capture_primary_screen', args);
  assert.equal(reply.ok, true, reply.error);
  assert.ok(reply.value.startsWith('data:image/png;base64,'), reply.value.slice(0, 40));
  const file = dataUrlBytes(reply.value);
  assert.deepEqual(pngChunks(file).map((c) => c.type), ['IHDR', 'IDAT', 'IEND']);
  return decodePng(file);
}

test('capture_primary_screen answers the whole screen as an RGBA PNG, and ignores arguments it is given', async () => {
  for (const args of [{}, { dataUrl: 'data:,', path: '/nonexistent/x.png', fileName: 7 }]) {
    const shot = await capture(args);
    assert.deepEqual([shot.width, shot.height, shot.colorType], [SCREEN.width, SCREEN.height, 6]);
    // The bottom-right corner lies beyond the window, on the painted root.
    const at = (x, y) => [...shot.rgba.subarray((y * shot.width + x) * 4, (y * shot.width + x) * 4 + 4)];
    for (const [x, y] of [[SCREEN.width - 1, SCREEN.height - 1], [SCREEN.width - 150, SCREEN.height - 60]]) {
      assert.deepEqual(at(x, y), ROOT_COLOUR, `pixel ${x},${y}`);
    }
    assert.notDeepEqual(at(600, 400), ROOT_COLOUR, 'the window is in the picture');
  }
});

test('the file commands: save into the pictures folder, save to a path, read a PNG back, refuse a text file', async () => {
  const png = encodePng(3, 2, (x, y) => [x * 80, y * 120, 7, 200 + x]);
  const dataUrl = `data:image/png;base64,${png.toString('base64')}`;

  const intoPictures = await pageCall(app.page, 'save_png_from_data_url', { dataUrl });
  const defaultFile = join(home.home, 'Shots', 'lumarello_capture.png');
  assert.deepEqual(intoPictures, { ok: true, value: defaultFile });
  assert.ok(readFileSync(defaultFile).equals(png));

  mkdirSync(join(home.home, 'elsewhere'));
  const path = join(home.home, 'elsewhere', 'picked.png');
  assert.deepEqual(await pageCall(app.page, 'save_png_to_path', { dataUrl, path }), { ok: true, value: path });
  assert.ok(readFileSync(path).equals(png));

  assert.deepEqual(await pageCall(app.page, 'load_image_file_as_data_url', { path }), { ok: true, value: dataUrl });
  const text = join(home.home, 'elsewhere', 'notes.txt');
  writeFileSync(text, 'not a picture');
  assert.deepEqual(await pageCall(app.page, 'load_image_file_as_data_url', { path: text }),
    { ok: false, error: 'Unsupported image type. Use PNG, JPG, WEBP, GIF, or BMP.' });
});

test('many replies in a row reach the page whole', async () => {
  // Each reply's text must still be intact when the page reads it, also for large replies
  // answered one after another.
  const seen = await app.page.execAsync(`
    const out = [];
    for (let i = 0; i < 16; i++) {
      const reply = await webkit.messageHandlers.lumarello.postMessage({ cmd: 'capture_primary_screen', args: {} });
      out.push(reply.ok ? reply.value.slice(0, 22) + ':' + reply.value.length : 'error ' + reply.error);
      const small = await webkit.messageHandlers.lumarello.postMessage({ cmd: 'load_image_file_as_data_url', args: { path: '/no/such/file.png' } });
      out.push(small.ok ? 'unexpected' : small.error);
    }
    return out;`);
  const first = seen[0];
  assert.match(first, /^data:image\/png;base64,:\d+$/);
  for (let i = 0; i < seen.length; i += 2) {
    assert.equal(seen[i], first, `capture reply ${i / 2}`);
    assert.equal(seen[i + 1], 'Dropped path is not a file.', `small reply ${i / 2}`);
  }
});
