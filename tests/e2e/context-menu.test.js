// A right press on the page opens no engine menu (whose Reload would throw the picture and every
// mark away); inside a text field the editing menu still opens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { desktop } from './lib/desktop.js';
import { knownScreenSession } from './lib/screen.js';
import { skipFirstRunAndCrop, editorCanvas } from './lib/road.js';

const SCREEN = { width: 1280, height: 900 };
let session;
before(async () => { session = await knownScreenSession(SCREEN); });
after(async () => { await session?.stop(); });

// Menus are mapped override-redirect windows on the root.
function popupWindows() {
  const tree = session.x('xwininfo', ['-root', '-children']);
  const ids = [...tree.matchAll(/^\s+(0x[0-9a-f]+)/gm)].map((m) => m[1]);
  return ids.filter((id) => {
    try {
      const info = session.x('xwininfo', ['-id', id]);
      return info.includes('Map State: IsViewable') && info.includes('Override Redirect State: yes');
    } catch {
      return false;
    }
  });
}

const PICTURE = `
  const c = document.getElementById('canvas');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let sum = 0;
  for (let i = 0; i < d.length; i += 97) sum = (sum * 31 + d[i]) % 1000000007;
  return { w: c.width, h: c.height, sum };`;

test('a right click on the editor with marks, then Escape, leaves marks and picture; a text field keeps its menu', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    await skipFirstRunAndCrop(app, hands, SCREEN, [100, 100], [1000, 700]);
    const canvas = await editorCanvas(app);
    const at = (x, y) => canvas.client(x, y);
    await hands.click('[data-tool="rect"]');
    await hands.drag(at(100, 100), at(300, 260), { steps: 4 });
    await hands.click('[data-tool="select"]');
    // A press beside the mark leaves nothing selected, so the right press there changes nothing.
    await hands.clickAt(...at(600, 450));
    const before = await app.page.exec(PICTURE);
    const popupsBefore = popupWindows().length;

    await hands.moveTo(...at(600, 450));
    session.x('xdotool', ['click', '3']);
    // A menu, were there one, is mapped by now.
    await new Promise((resolve) => setTimeout(resolve, 1000));
    assert.equal(popupWindows().length, popupsBefore, 'no menu opened over the editor');
    hands.key('Escape');
    await new Promise((resolve) => setTimeout(resolve, 500));
    assert.deepEqual(await app.page.exec(PICTURE), before, 'the picture and its marks are as they were');
    assert.equal(await app.page.url(), 'lumarello://localhost/index.html');

    // The control: inside a text field the engine's editing menu opens, and Escape closes it.
    await hands.moveTo(...(await hands.centreOf('#lineWidth')));
    session.x('xdotool', ['click', '3']);
    await waitFor(() => popupWindows().length > popupsBefore, { timeout: 5000, what: 'the editing menu' });
    hands.key('Escape');
    await waitFor(() => popupWindows().length === popupsBefore, { timeout: 5000, what: 'the menu closed' });
    assert.deepEqual(await app.page.exec(PICTURE), before);
  } finally {
    await app.stop();
    home.remove();
  }
});
