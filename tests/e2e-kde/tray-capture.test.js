// The tray and the capture road in KDE Plasma's own session: the item as kded's watcher holds
// it, the window as KWin lists it, and Select → stage → a drag with KWin's own pointer → a crop
// of the picture that KDE's screenshot portal took, pixel for pixel.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { basename, join } from 'node:path';
import { knownColour } from '../e2e/lib/screen.js';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus, stageGeometry, readCanvas, dragCrop } from '../e2e/lib/road.js';
import { pageCall } from '../e2e/lib/calls.js';
import { missingKde, sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { filesUnder, installDesktopEntry, kdeWatcher, startApp } from './lib/program.js';
import { hands, startFakeInput } from './lib/hands.js';

const session = sessionsOfThisFile();
const skip = skipUnlessRoot || missingKde();

test('The item registers with kded\'s watcher, its menu has the three entries, a left click shows the window, and KWin knows the window by the desktop entry\'s name', { skip }, async () => {
  const s = await session();
  const entry = installDesktopEntry(s);
  const app = await startApp(s);
  const watcher = await kdeWatcher(s);
  try {
    const { item } = await watcher.itemOf(app.proc.pid);
    const props = await item.properties();
    assert.deepEqual([props.Id, props.Title, props.Status], ['com.dravox.lumarello', 'Lumarello', 'Active']);
    assert.doesNotMatch(app.stderr(), /tray setup/);
    const menu = await item.menu(props.Menu);
    assert.deepEqual((await menu.entries()).map((e) => e.label), ['Open App', 'Select', 'Exit']);

    const shown = await waitFor(() => app.mainWindow(), { what: 'the main window in KWin\'s list' });
    assert.equal(shown.desktopFileName, basename(entry, '.desktop'), 'KWin matches the window to the desktop entry');
    assert.ok(existsSync(join(s.env.XDG_DATA_HOME, 'applications', `${shown.desktopFileName}.desktop`)));

    assert.deepEqual(await pageCall(app.page, 'plugin:window|hide'), { ok: true, value: null });
    await waitFor(async () => !(await app.mainWindow()), { what: 'the window to leave KWin\'s list' });
    await item.activate(0, 0);
    const back = await waitFor(async () => { const w = await app.mainWindow(); return w?.active ? w : null; }, { what: 'the window shown and active after a left click' });
    assert.equal(back.minimized, false);
  } finally {
    watcher.stop();
    await app.stop();
  }
});

test('Select with the Welcome panel open: the stage shows KDE\'s picture and a real drag crops it exactly, three times, leaving no file in the home folder', { skip }, async () => {
  const s = await session();
  const input = await startFakeInput(s);
  const app = await startApp(s);
  const watcher = await kdeWatcher(s);
  try {
    const { item } = await watcher.itemOf(app.proc.pid);
    const menu = await item.menu((await item.properties()).Menu);
    const select = (await menu.entries()).find((e) => e.label === 'Select').id;
    await waitFor(async () => app.page.exec("return !document.getElementById('firstRunBackdrop').hidden"), { what: 'the Welcome panel' });
    const before = filesUnder(s.home);
    // KDE's picture carries the pointer: it waits in the far corner, and the crops stay away.
    const pointer = { x: s.width - 20, y: s.height - 20 };
    const hand = hands(input, app, async () => (await app.mainWindow())?.frame);
    for (const [round, from, to] of [[1, [200, 150], [740, 610]], [2, [41, 39], [300, 420]], [3, [600, 80], [1100, 700]]]) {
      await input.move(pointer.x, pointer.y);
      await menu.click(select);
      await waitForStatus(app, 'Select area', 60000);
      await hand.locate();
      const { fit } = await stageGeometry(app, s.width, s.height);
      const crop = await dragCrop(app, hand, fit, from, to);
      const base = await readCanvas(app.page, 'canvas');
      assert.deepEqual([base.width, base.height], [crop.w, crop.h], `capture ${round}`);
      let wrong = 0;
      let first = null;
      for (let y = 0; y < crop.h; y++) {
        for (let x = 0; x < crop.w; x++) {
          if (Math.hypot(crop.x + x - pointer.x, crop.y + y - pointer.y) < 64) continue;
          const i = (y * crop.w + x) * 4;
          const want = [...knownColour(crop.x + x, crop.y + y), 255];
          if (want.some((v, k) => base.data[i + k] !== v)) {
            wrong += 1;
            first ??= `${x},${y}: ${Array.from(base.data.subarray(i, i + 4))} for ${want}`;
          }
        }
      }
      assert.equal(wrong, 0, `capture ${round}: every pixel of the ${crop.w} x ${crop.h} crop at ${crop.x},${crop.y} is the wallpaper's (first wrong ${first})`);
      await input.move(pointer.x, pointer.y);
    }
    assert.deepEqual(filesUnder(s.home).filter((f) => !before.includes(f)), [], 'no file left in the home folder after three captures');
  } finally {
    watcher.stop();
    await app.stop();
  }
});
