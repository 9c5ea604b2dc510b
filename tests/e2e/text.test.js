// Typing with the real keyboard into a text editor of the real program, and the committed text
// drawn on the editor canvas.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { desktop } from './lib/desktop.js';
import { knownScreenSession } from './lib/screen.js';
import { waitForStatus, skipFirstRunAndCrop, readCanvas, editorCanvas } from './lib/road.js';

const SCREEN = { width: 1280, height: 900 };
let session;
before(async () => { session = await knownScreenSession(SCREEN); });
after(async () => { await session?.stop(); });

// Pixels of pure white: the text colour; the screen picture holds none.
function whitePixels(picture) {
  let n = 0;
  for (let i = 0; i < picture.data.length; i += 4) {
    if (picture.data[i] === 255 && picture.data[i + 1] === 255 && picture.data[i + 2] === 255) n += 1;
  }
  return n;
}

test('text typed with the keyboard into a text editor is drawn on the canvas when committed', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    await skipFirstRunAndCrop(app, hands, SCREEN, [300, 200], [800, 560]);

    await hands.click('[data-tool="text"]');
    await waitForStatus(app, 'text tool');
    const canvas = await editorCanvas(app);
    await hands.clickAt(...canvas.client(40, 40));
    await waitFor(() => app.page.exec("return document.activeElement?.classList.contains('text-editor') ?? false"), { what: 'the focused text editor' });
    hands.type('Lumo 42');
    await waitFor(async () => (await app.page.exec("return document.querySelector('.text-editor')?.innerText")) === 'Lumo 42', { what: 'the typed text in the editor' });

    const box = { x: 30, y: 30, w: 220, h: 60 };
    assert.equal(whitePixels(await readCanvas(app.page, 'canvas', box)), 0, 'nothing is drawn while the text is edited');
    await hands.click('#runtimeTextDone');
    await waitForStatus(app, 'Text committed');
    assert.equal(await app.page.exec("return document.querySelectorAll('.text-editor').length"), 0);
    const drawn = whitePixels(await readCanvas(app.page, 'canvas', box));
    assert.ok(drawn >= 40, `${drawn} pixels of the text colour in the text's box`);
  } finally {
    await app.stop();
    home.remove();
  }
});
