// Marks moved and resized with the real pointer in the real program: while an object is dragged
// the editor repaints only the patch around it, and what the engine shows then must be what a
// whole repaint of the same document shows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { desktop } from './lib/desktop.js';
import { knownScreenSession } from './lib/screen.js';
import { waitForStatus, skipFirstRunAndCrop, editorCanvas } from './lib/road.js';

const SCREEN = { width: 1280, height: 900 };
let session;
before(async () => { session = await knownScreenSession(SCREEN); });
after(async () => { await session?.stop(); });

// Keeps the editor canvas's pixels in the page, to compare with later.
const SNAPSHOT = `
  const c = document.getElementById('canvas');
  window.__snapshot = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  return true;`;

// Pixels that differ from the kept snapshot, counted where a whole 3 x 3 block differs by more
// than a few levels: the engine blends a stroke cut by the patch's edge a little differently
// from the same stroke drawn whole, a line of single pixels at most; a stale or missing piece of
// a mark or of the picture is wider.
const DIFFERING_FROM_SNAPSHOT = `
  const c = document.getElementById('canvas');
  const { width, height } = c;
  const a = window.__snapshot;
  const b = c.getContext('2d').getImageData(0, 0, width, height).data;
  const differs = new Uint8Array(width * height);
  for (let p = 0; p < differs.length; p++) {
    const i = 4 * p;
    differs[p] = Math.max(Math.abs(a[i] - b[i]), Math.abs(a[i + 1] - b[i + 1]), Math.abs(a[i + 2] - b[i + 2])) > 16 ? 1 : 0;
  }
  let blocks = 0;
  for (let y = 1; y < height - 1; y++) {
    for (let x = 1; x < width - 1; x++) {
      let n = 0;
      for (let dy = -1; dy <= 1; dy++) for (let dx = -1; dx <= 1; dx++) n += differs[(y + dy) * width + x + dx];
      if (n === 9) blocks++;
    }
  }
  return blocks;`;

test('a box moved and resized with the real pointer shows what a whole repaint shows', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    await skipFirstRunAndCrop(app, hands, SCREEN, [100, 100], [1000, 700]);

    const canvas = await editorCanvas(app);
    const at = (x, y) => canvas.client(x, y);
    // A thick box, and an arrow beside it that the box will be dragged across.
    await app.page.exec("const w = document.getElementById('lineWidth'); w.value = '9'; w.dispatchEvent(new Event('input', { bubbles: true })); return true;");
    await hands.click('[data-tool="rect"]');
    await hands.drag(at(100, 100), at(300, 260), { steps: 4 });
    await hands.click('[data-tool="arrow"]');
    await hands.drag(at(420, 80), at(600, 400), { steps: 4 });

    await hands.click('[data-tool="select"]');
    await app.page.exec(SNAPSHOT);
    // Grab the box by its left edge and drag it over the arrow and back part of the way.
    await hands.moveTo(...at(100, 180));
    await hands.press();
    for (const [x, y] of [[180, 200], [330, 230], [520, 260], [470, 150], [400, 210]]) await hands.moveTo(...at(x, y));
    await hands.release();
    await waitForStatus(app, 'Object updated');
    assert.ok(await app.page.exec(DIFFERING_FROM_SNAPSHOT) > 1000, 'the box moved');

    // Then by its bottom-right corner, larger and smaller.
    await app.page.exec(SNAPSHOT);
    const se = [300 + 300, 260 + 30];
    await hands.moveTo(...at(...se));
    await hands.press();
    for (const [x, y] of [[680, 360], [560, 250], [640, 330]]) await hands.moveTo(...at(x, y));
    await hands.release();
    await waitForStatus(app, 'Object updated');
    assert.ok(await app.page.exec(DIFFERING_FROM_SNAPSHOT) > 1000, 'the box changed size');

    // A press and release on the box without moving repaints everything from the document.
    await app.page.exec(SNAPSHOT);
    await hands.clickAt(...at(400, 250));
    await waitForStatus(app, 'Object updated');
    assert.equal(await app.page.exec(DIFFERING_FROM_SNAPSHOT), 0, 'the patched canvas against a whole repaint');
  } finally {
    await app.stop();
    home.remove();
  }
});
