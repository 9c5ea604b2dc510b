// The program in XFCE 4.18's own session on X11, checked against what XFCE itself answers:
// xfsettingsd's hold on Print and the line that names it, xfce4-panel's status tray with the
// item, its icon and its menu, the window's class, and Select → stage → a real drag → the crop.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { basename, join, relative } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { desktop } from '../e2e/lib/desktop.js';
import { knownColour } from '../e2e/lib/screen.js';
import { waitFor } from '../e2e/lib/x11.js';
import { dragCrop, readCanvas, stageGeometry, waitForStatus } from '../e2e/lib/road.js';
import { pageCall } from '../e2e/lib/calls.js';
import { PANEL_HEIGHT, sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';
import { chooseFromPanelMenu, clickAt, iconInPanel, itemMenuLabels, menuTextRows, middleOf, openMenus, openPanelMenu, registeredItems, waitForIcon } from './lib/panel.js';

const session = sessionsOfThisFile();
const HOTKEY_LINE = /^Lumarello PrintScreen setup failed; continuing without global hotkey: .*$/gm;
const CHANNEL = 'xfce4-keyboard-shortcuts';

// XFCE's own answer for Print: the list xfsettingsd grabs from (the user's copy once it
// overrides the defaults) and the command bound there.
function xfceBindingOfPrint(s) {
  const query = (property) => s.exec('xfconf-query', ['-c', CHANNEL, '-p', property]).trim();
  let custom = false;
  try {
    custom = query('/commands/custom/override') === 'true';
  } catch {
    // No override: the defaults hold.
  }
  const property = `/commands/${custom ? 'custom' : 'default'}/Print`;
  return { property, action: query(property) };
}

// The program's windows of at most icon size: what its XEmbed tray icon would be.
function smallWindowsOf(s, pid) {
  let ids = [];
  try {
    ids = s.x('xdotool', ['search', '--onlyvisible', '--pid', String(pid)]).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
  return ids.filter((id) => {
    const m = s.x('xdotool', ['getwindowgeometry', id]).match(/Geometry: (\d+)x(\d+)/);
    return m && Number(m[1]) <= 48 && Number(m[2]) <= 48;
  });
}

async function skipFirstRun(app) {
  await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
  await waitForStatus(app, 'Local mode');
}

test('xfsettingsd holds Print: the line names XFCE\'s binding and where to change it; once the user removes it there, PrintScreen works', { skip: skipUnlessRoot }, async () => {
  const s = await session();
  const { property, action } = xfceBindingOfPrint(s);
  assert.equal(action, 'xfce4-screenshooter', 'XFCE\'s stock shortcuts give Print to its screenshooter');
  let app = await startApp(s, { args: ['--start-hidden'] });
  try {
    await waitFor(() => app.stderr().match(HOTKEY_LINE), { what: 'the hotkey line' });
    assert.deepEqual(app.stderr().match(HOTKEY_LINE), [
      'Lumarello PrintScreen setup failed; continuing without global hotkey: another program holds the Print key: ' +
      `XFCE's keyboard shortcuts bind it to "${action}" (xfconf channel ${CHANNEL}, ${property}); ` +
      'change it in Settings → Keyboard → Application Shortcuts',
    ]);
  } finally {
    await app.stop();
  }

  // What Application Shortcuts' "Remove" does: the binding goes from the list xfsettingsd reads,
  // and xfsettingsd lets the key go.
  s.exec('xfconf-query', ['-c', CHANNEL, '-p', property, '-r']);
  app = await startApp(s, { args: ['--start-hidden'] });
  try {
    await skipFirstRun(app);
    await sleep(1000);
    assert.equal(app.stderr().match(HOTKEY_LINE), null, app.stderr());
    s.x('xdotool', ['key', 'Print']);
    await waitForStatus(app, 'Select area', 60000);
  } finally {
    await app.stop();
  }
});

test('The item in xfce4-panel\'s status tray: registered with its watcher, its icon in the panel, XFCE\'s menu with the three entries, a left click shows the window, and the window\'s class names the desktop entry', { skip: skipUnlessRoot }, async () => {
  const s = await session();
  assert.equal(iconInPanel(s).count, 0, 'no icon in the panel before the program runs');
  const app = await startApp(s, { args: ['--start-hidden'] });
  try {
    // XFCE's tray plugin runs the StatusNotifierWatcher, so the program takes that road and not
    // the XEmbed one, where its icon would be a window of its own in the tray.
    const item = `org.kde.StatusNotifierItem-${app.proc.pid}-1/StatusNotifierItem`;
    await waitFor(() => registeredItems(s).includes(item), { what: 'the item in the panel\'s watcher' });
    assert.doesNotMatch(app.stderr(), /tray setup/);
    const icon = await waitForIcon(s);
    assert.deepEqual(smallWindowsOf(s, app.proc.pid), [], 'no XEmbed icon window of the program\'s own');
    const { left, top, right, bottom } = icon.box;
    assert.ok(right - left < 24 && bottom - top < 24, `the icon's pixels lie in one icon-sized place: ${JSON.stringify(icon.box)}`);
    assert.ok(left > s.width / 2 && bottom < PANEL_HEIGHT, `in the tray at the panel's right end: ${JSON.stringify(icon.box)}`);
    assert.deepEqual(await itemMenuLabels(s, item), ['Open App', 'Select', 'Exit']);

    // The menu XFCE shows on a right click has the three rows, and a left click opens no menu
    // but the window.
    const menu = await openPanelMenu(s, icon.box);
    await waitFor(() => menuTextRows(s, menu) > 0, { what: 'the menu drawn' });
    await sleep(300);
    assert.equal(menuTextRows(s, menu), 3, 'three rows of text in the panel\'s menu');
    s.x('xdotool', ['key', 'Escape']);
    assert.equal(app.isVisible(), false, 'hidden start');
    clickAt(s, middleOf(icon.box), 1);
    await waitFor(() => app.isVisible(), { what: 'the window after a left click on the icon' });
    assert.deepEqual(openMenus(s), [], 'no menu after a left click');

    // Read now, while the window is up; checked last, so that the menu's checks run either way.
    const wmClass = s.x('xprop', ['-id', app.windowId(), 'WM_CLASS']);

    // Each entry of XFCE's menu, chosen there: Open App, Select, Exit.
    await skipFirstRun(app);
    assert.deepEqual(await pageCall(app.page, 'plugin:window|hide', {}), { ok: true, value: null });
    await waitFor(() => !app.isVisible(), { what: 'the window hidden' });
    await chooseFromPanelMenu(s, icon.box, 1);
    await waitFor(() => app.isVisible(), { what: '"Open App" to show the window' });
    await chooseFromPanelMenu(s, icon.box, 2);
    await waitForStatus(app, 'Select area', 60000);
    await chooseFromPanelMenu(s, icon.box, 3);
    assert.deepEqual(await app.exited, { code: 0, signal: null });

    const entry = process.env.LUMARELLO_DESKTOP_FILE;
    const entryName = basename(entry, '.desktop');
    assert.match(wmClass, new RegExp(`= "[^"]*", "${entryName.replaceAll('.', '\\.')}"$`, 'm'), `WM_CLASS names the desktop entry ${entryName}`);
    const startupClass = readFileSync(entry, 'utf8').match(/^StartupWMClass=(.*)$/m)?.[1];
    if (startupClass) assert.equal(startupClass, entryName);
  } finally {
    await app.stop();
  }
});

// Every file under a folder, with its size, by path relative to the folder.
function filesUnder(folder) {
  const out = new Map();
  const walk = (path) => {
    for (const name of readdirSync(path)) {
      const full = join(path, name);
      const info = statSync(full, { throwIfNoEntry: false });
      if (!info) continue;
      if (info.isDirectory()) walk(full);
      else out.set(relative(folder, full), info.size);
    }
  };
  walk(folder);
  return out;
}

test('Select in XFCE\'s menu, the stage, a real drag: the crop is the known picture, with the Welcome panel open on the first of three captures, and no file is left in the home folder', { skip: skipUnlessRoot }, async () => {
  const s = await session();
  const app = await startApp(s);
  try {
    const icon = await waitForIcon(s);
    const hands = desktop(s, app);
    await hands.locate();
    await waitFor(() => app.page.exec("return !document.getElementById('firstRunBackdrop').hidden"), { what: 'the Welcome panel open' });
    const before = filesUnder(s.home);
    // The first drag starts in the middle, where the Welcome panel stands; the others elsewhere.
    const drags = [
      [[s.width / 2 - 40, s.height / 2 - 30], [s.width / 2 + 380, s.height / 2 + 200]],
      [[130, 90], [611, 437]],
      [[700, 300], [1250, 780]],
    ];
    for (const [round, [from, to]] of drags.entries()) {
      await chooseFromPanelMenu(s, icon.box, 2);
      await waitForStatus(app, 'Select area', 60000);
      await hands.locate();
      const { fit } = await stageGeometry(app, s.width, s.height);
      if (round === 0) {
        // Where the Welcome panel is still open over the stage, the press lands on it.
        const panel = await app.page.exec("return document.getElementById('firstRunBackdrop').hidden ? null : true") && await app.page.rect('#firstRunBackdrop .welcome-panel');
        const [px, py] = [fit.dx + from[0] * fit.scale, fit.dy + from[1] * fit.scale];
        if (panel) assert.ok(px > panel.x && px < panel.x + panel.width && py > panel.y && py < panel.y + panel.height, `the first press lands on the Welcome panel: ${JSON.stringify(panel)}`);
      }
      const crop = await dragCrop(app, hands, fit, from, to);
      assert.ok(crop.y >= PANEL_HEIGHT, `round ${round + 1}: the crop lies below the panel`);
      const base = await readCanvas(app.page, 'canvas');
      assert.deepEqual([base.width, base.height], [crop.w, crop.h], `round ${round + 1}: the base image is the crop`);
      for (const [x, y] of [[0, 0], [crop.w - 1, 0], [0, crop.h - 1], [crop.w - 1, crop.h - 1], [crop.w >> 1, crop.h >> 1], [37, 41]]) {
        const i = (y * crop.w + x) * 4;
        assert.deepEqual(Array.from(base.data.subarray(i, i + 4)), [...knownColour(crop.x + x, crop.y + y), 255], `round ${round + 1}: base pixel ${x},${y}`);
      }
    }
    // Nothing new is a picture, and nothing new lies outside the program's own data and cache
    // folders and XFCE's settings store, which xfconfd saves on its own timer.
    const kept = ['.local/share/com.dravox.lumarello/', '.cache/com.dravox.lumarello/', '.config/xfce4/xfconf/'];
    const added = [...filesUnder(s.home).keys()].filter((path) => !before.has(path));
    assert.deepEqual(added.filter((path) => !kept.some((folder) => path.startsWith(folder))), [], 'no file left in the home folder by the three captures');
    const png = Buffer.from([0x89, 0x50, 0x4e, 0x47]);
    assert.deepEqual(added.filter((path) => readFileSync(join(s.home, path)).subarray(0, 4).equals(png)), [], 'no new picture anywhere in the home folder');
  } finally {
    await app.stop();
  }
});
