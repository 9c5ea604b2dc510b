// The program in GNOME's own session, as a GNOME user meets it: its icon in the top bar through
// the AppIndicator extension, the icon's menu, and Select → stage → a real pointer drag → the
// crop, with the Welcome panel open on the first capture. GNOME's screenshot portal writes a file
// for each request; none is left behind. The window is known to GNOME by its desktop entry.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { knownColour } from '../e2e/lib/screen.js';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus, stageGeometry, readCanvas, dragCrop } from '../e2e/lib/road.js';
import { gnomeSessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';
import { screenshotPermission } from './lib/permissions.js';

const session = gnomeSessionsOfThisFile();

// Every file under a folder, as paths relative to it.
function filesUnder(folder, base = folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((e) => {
    const path = join(folder, e.name);
    return e.isDirectory() ? filesUnder(path, base) : [path.slice(base.length + 1)];
  });
}

async function watcherItems(s) {
  const dbusObject = await s.bus.getProxyObject('org.freedesktop.DBus', '/org/freedesktop/DBus');
  const daemon = dbusObject.getInterface('org.freedesktop.DBus');
  const owner = await daemon.GetNameOwner('org.kde.StatusNotifierWatcher');
  const pid = await daemon.GetConnectionUnixProcessID(owner);
  const watcher = await s.bus.getProxyObject('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher');
  const items = await watcher.getInterface('org.freedesktop.DBus.Properties').Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems');
  return { pid, items: items.value };
}

// The icon in the top bar once the extension has read the item's id and menu: it shows the icon
// before, and a click on it then opens nothing.
const readyIcon = (s, what = 'the icon in the top bar') =>
  waitFor(async () => { const i = await s.shell.indicator(); return i?.ready && i.id ? i : null; }, { what });

// Opens the icon's menu with a left click, as GNOME answers a single left click.
async function openMenu(s) {
  const icon = await readyIcon(s);
  await s.input.click(icon.centre.x, icon.centre.y);
  return waitFor(async () => { const i = await s.shell.indicator(); return i.open && i.entries.length ? i : null; }, { what: 'the icon\'s menu' });
}

// Picks the menu's "Select" as a user does: on it, and clicked once the menu shows it under the
// pointer.
async function selectFromMenu(s) {
  const menu = await openMenu(s);
  const select = menu.entries.find((e) => e.label === 'Select');
  await s.input.moveTo(select.centre.x, select.centre.y);
  await waitFor(async () => (await s.shell.indicator()).entries.find((e) => e.label === 'Select').hovered, { what: 'Select under the pointer' });
  await s.input.click(select.centre.x, select.centre.y);
}

let s;
let app;
after(() => app?.stop());

test('GNOME\'s own watcher holds the item; a left click opens its menu of three entries, a double click opens the window, which GNOME knows by its desktop entry', { skip: skipUnlessRoot }, async () => {
  s = await session({ width: 1280, height: 800 });
  // The permission dialog is the other file's; here the user has allowed screenshots before.
  await screenshotPermission(s.bus).set('yes');
  app = await startApp(s, { args: ['--start-hidden'] });
  // The extension's own watcher (in gnome-shell) holds the item, and the extension shows it.
  const { pid, items } = await waitFor(async () => { const w = await watcherItems(s); return w.items.length ? w : null; }, { what: 'the item to register' })
    .catch((error) => { throw new Error(`${error.message}; the program said: ${app.stderr()}\ngnome-shell said: ${s.logs['gnome-shell'].slice(-4000)}`); });
  assert.equal(pid, s.shellPid, 'the StatusNotifierWatcher is gnome-shell\'s');
  assert.equal(items.length, 1);
  assert.match(items[0], new RegExp(`org\\.kde\\.StatusNotifierItem-${app.proc.pid}-1`));
  const icon = await readyIcon(s);
  assert.deepEqual([icon.id, icon.title], ['com.dravox.lumarello', 'Lumarello']);
  assert.ok(icon.centre.y < 40 && icon.centre.x > s.width / 2, `the icon sits in the top bar's right half: ${JSON.stringify(icon.centre)}`);

  // A single left click opens the menu (GNOME's choice for an item with a menu).
  const menu = await openMenu(s);
  assert.deepEqual(menu.entries.map((e) => e.label), ['Open App', 'Select', 'Exit']);
  assert.equal(await app.window(), null, 'started hidden, the window stays hidden while the menu is open');
  await s.input.key('Escape');
  await waitFor(async () => !(await s.shell.indicator()).open, { what: 'the menu to close' });
  // A double click activates the item: the window comes.
  await s.input.click(icon.centre.x, icon.centre.y, { double: true });
  const shown = await waitFor(() => app.window(), { what: 'the window after a double click on the icon' });
  // On a loaded machine the extension may take the double click's first half for a single click
  // too, and open the menu as well; it is closed, so that the next test starts from a closed one.
  await sleep(1000);
  if ((await s.shell.indicator()).open) await s.input.key('Escape');
  await waitFor(async () => !(await s.shell.indicator()).open, { what: 'the menu to stay closed' });
  // GNOME's window tracker finds the desktop entry from the window's app id.
  assert.deepEqual({ app: shown.app, appName: shown.appName, appId: shown.appId },
    { app: 'com.dravox.lumarello.desktop', appName: 'Lumarello', appId: 'com.dravox.lumarello' }, 'the window belongs to the installed desktop entry');
});

test('The menu\'s Select with the Welcome panel open: the stage, a real pointer drag, and the crop is the known picture one to one', { skip: skipUnlessRoot }, async () => {
  assert.ok(app, 'the first test left the program running');
  await waitFor(() => app.window(), { what: 'the window' });
  assert.equal(await app.page.exec("return document.getElementById('firstRunBackdrop').hidden"), false, 'the Welcome panel is open');
  await selectFromMenu(s);
  await waitForStatus(app, 'Select area', 60000);
  await app.hands.locate();
  const { fit } = await stageGeometry(app, s.width, s.height);
  const crop = await dragCrop(app, app.hands, fit, [200, 150], [740, 610]);
  const base = await readCanvas(app.page, 'canvas');
  assert.deepEqual([base.width, base.height], [crop.w, crop.h]);
  const wrong = [];
  for (let y = 0; y < crop.h && wrong.length < 5; y++) {
    for (let x = 0; x < crop.w && wrong.length < 5; x++) {
      const i = (y * crop.w + x) * 4;
      const want = [...knownColour(crop.x + x, crop.y + y), 255];
      if (want.some((v, k) => base.data[i + k] !== v)) wrong.push(`${x},${y}: ${Array.from(base.data.subarray(i, i + 4))} for ${want}`);
    }
  }
  assert.deepEqual(wrong, [], `the crop at ${crop.x},${crop.y} (${crop.w} x ${crop.h}) is the background's pixels`);
});

test('Three captures leave no picture in the home folder, although GNOME\'s portal writes one for each', { skip: skipUnlessRoot }, async () => {
  assert.ok(app, 'the first test left the program running');
  for (let i = 0; i < 3; i++) {
    await selectFromMenu(s);
    await waitForStatus(app, 'Select area', 60000);
    await app.hands.locate();
    await app.hands.key('Escape');
    await waitForStatus(app, 'Capture canceled');
  }
  const pictures = filesUnder(s.home).filter((f) => /\.(png|jpe?g)$/i.test(f));
  assert.deepEqual(pictures, [], 'no picture left in the home folder');
  assert.deepEqual(readdirSync(s.home).filter((n) => !n.startsWith('.')), [], 'nothing left at the top of the home folder');
});

test('The extension forgets the item it showed, as it does when its first read of an item fails: the program registers it again and its icon comes back', { skip: skipUnlessRoot }, async () => {
  assert.ok(app, 'the first test left the program running');
  const service = `org.kde.StatusNotifierItem-${app.proc.pid}-1`;
  await readyIcon(s);
  assert.equal(await s.shell.dropIndicator(), true);
  await waitFor(async () => (await watcherItems(s)).items.length === 0, { what: 'the extension to forget the item' });
  const { items } = await waitFor(async () => { const w = await watcherItems(s); return w.items.length ? w : null; }, { what: 'the item to register again' });
  assert.deepEqual(items, [service]);
  const icon = await readyIcon(s, 'the icon back in the top bar');
  assert.deepEqual([icon.id, icon.title], ['com.dravox.lumarello', 'Lumarello']);
  assert.doesNotMatch(app.stderr(), /tray setup failed/);
});
