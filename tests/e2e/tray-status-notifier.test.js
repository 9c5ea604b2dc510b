// The tray where a StatusNotifierWatcher runs, the XEmbed icon where only a tray manager does,
// and the failure line where there is neither.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { renderCrisp, TRAY_ICONS } from '../../tools/gen-icons.mjs';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { startWatcher } from './lib/status-notifier.js';
import { trayIconWindow, clickTray } from './lib/tray.js';

const NO_TRAY_LINE = 'Lumarello tray setup failed; continuing without tray: ';

// One session with no tray of any kind, one with trayer's XEmbed tray.
let session;
let xembed;
before(async () => {
  session = await startSession();
  xembed = await startSession({ tray: true });
});
after(async () => {
  await session?.stop();
  await xembed?.stop();
});

function activeWindow(where) {
  try {
    return where.x('xdotool', ['getactivewindow']).trim();
  } catch {
    return null;
  }
}

const noTrayLines = (app) => app.stderr().split('\n').filter((line) => line.startsWith(NO_TRAY_LINE));

// The compiled-in 16 x 16 RGBA icon, as ARGB in network byte order.
// The drawing made for each size, as the protocol carries it (ARGB, network byte order).
function drawnIconArgb(size) {
  const [base, scale] = TRAY_ICONS.find(([b, k]) => b * k === size);
  const rgba = renderCrisp(base, scale);
  const argb = [];
  for (let i = 0; i < rgba.length; i += 4) argb.push(rgba[i + 3], rgba[i], rgba[i + 1], rgba[i + 2]);
  return Buffer.from(argb);
}

test('a watcher at start takes the item: properties, Activate, the menu and its entries, a watcher that leaves and one that comes', async () => {
  let watcher = await startWatcher(session);
  const home = makeHome();
  const app = await startApp(session, home, { args: ['--start-hidden'] });
  try {
    await waitFor(() => watcher.items.length === 1, { what: 'the item to register' });
    assert.equal(watcher.items[0], `org.kde.StatusNotifierItem-${app.proc.pid}-1`);
    const item = await watcher.item(watcher.items[0]);
    const props = await item.properties();
    assert.deepEqual(
      [props.Id, props.Category, props.Status, props.Title, props.IconName, props.ItemIsMenu, props.Menu],
      ['com.dravox.lumarello', 'ApplicationStatus', 'Active', 'Lumarello', 'lumarello', false, '/MenuBar'],
    );
    assert.equal(props.ToolTip[2], 'Lumarello');
    const pixmaps = props.IconPixmap;
    // Each size is the drawing made for it on its pixel grid, not one icon scaled.
    assert.deepEqual(pixmaps.map(([w, h]) => `${w}x${h}`), ['16x16', '22x22', '24x24', '32x32', '44x44', '48x48']);
    for (const [w, , data] of pixmaps) assert.ok(data.equals(drawnIconArgb(w)), `the ${w} px pixmap is the ${w} px drawing`);

    const menu = await item.menu(props.Menu);
    const entries = await menu.entries();
    assert.deepEqual(entries.map((e) => e.label), ['Open App', 'Select', 'Exit']);
    const entry = (label) => entries.find((e) => e.label === label).id;

    // "Open App", then the primary click after closing the window.
    await menu.click(entry('Open App'));
    const id = await waitFor(() => app.windowId(), { what: '"Open App" to show the window' });
    session.x('xdotool', ['windowactivate', '--sync', id]);
    session.x('xdotool', ['key', 'alt+F4']);
    await waitFor(() => !app.isVisible(), { what: 'the window to hide' });
    await item.contextMenu(10, 10);  // answered; the host shows the menu itself
    await item.activate(10, 10);
    await waitFor(() => app.isVisible() && activeWindow(session) === app.windowId(), { what: 'Activate to show and focus the window' });

    // "Select" starts the capture flow: the stage appears.
    await menu.click(entry('Select'));
    await waitFor(async () => (await app.page.exec("return document.getElementById('selectionStage').hidden")) === false, {
      what: 'the selection stage',
    });

    // The watcher leaves and none comes back: the line (no XEmbed tray here); a new one gets the item.
    assert.deepEqual(noTrayLines(app), []);
    watcher.stop();
    await waitFor(() => noTrayLines(app).length === 1, { what: 'the no-tray line' });
    assert.equal(noTrayLines(app)[0], `${NO_TRAY_LINE}the StatusNotifierWatcher left the session bus and no XEmbed system tray on the screen`);
    watcher = await startWatcher(session);
    await waitFor(() => watcher.items.length === 1, { what: 'the item to register with the new watcher' });
    const again = await (await watcher.item(watcher.items[0])).menu('/MenuBar');

    // "Exit" ends the program with 0; its reply may not make it out before the end.
    const exitId = (await again.entries()).find((e) => e.label === 'Exit').id;
    await again.click(exitId).catch(() => {});
    const { code } = await waitFor(() => app.proc.exitCode !== null && { code: app.proc.exitCode }, { what: 'the exit' });
    assert.equal(code, 0);
    assert.equal(noTrayLines(app).length, 1, app.stderr());
  } finally {
    watcher.stop();
    await app.stop();
    home.remove();
  }
});

test('a watcher that drops the item it took gets it again, while the item stays on the bus; no line', async () => {
  const watcher = await startWatcher(session);
  const home = makeHome();
  const app = await startApp(session, home, { args: ['--start-hidden'] });
  try {
    await waitFor(() => watcher.items.length === 1, { what: 'the item to register' });
    const service = watcher.items[0];
    for (let round = 1; round <= 2; round++) {
      watcher.drop(service);
      assert.deepEqual(watcher.items, []);
      await waitFor(() => watcher.items.length === 1, { what: `the item to register again after drop ${round}` });
      assert.equal(watcher.items[0], service);
    }
    // Word of another item, or of this one while the watcher still lists it, asks nothing: a
    // second registration would stand in the list twice.
    watcher.unregistered('org.example.Other');
    watcher.unregistered(service);
    await new Promise((resolve) => setTimeout(resolve, 2500));
    assert.deepEqual(watcher.items, [service]);
    assert.deepEqual(noTrayLines(app), [], app.stderr());
  } finally {
    watcher.stop();
    await app.stop();
    home.remove();
  }
});

test('a bus client flooding the menu with calls it warns about does not flood standard error', async () => {
  const watcher = await startWatcher(session);
  const home = makeHome();
  const app = await startApp(session, home, { args: ['--start-hidden'], webdriver: false });
  try {
    await waitFor(() => watcher.items.length === 1, { what: 'the item to register' });
    const menu = await (await watcher.item(watcher.items[0])).menu('/MenuBar');
    const leaf = (await menu.entries())[0].id;
    const calls = 20000;
    let answered = 0;
    // In batches, so that the bus does not queue them all at once.
    for (let done = 0; done < calls; done += 1000) {
      await Promise.all(Array.from({ length: 1000 }, () => menu.aboutToShow(leaf).then(() => { answered += 1; }, () => {})));
    }
    assert.ok(answered > calls / 2, `${answered} of ${calls} calls answered`);
    // Each answered call warned once: the warning is printed once, and the repeats as counts.
    const warned = () => {
      const text = app.stderr();
      const repeats = [...text.matchAll(/\(the line above was repeated (\d+) more times?\)/g)].reduce((sum, m) => sum + Number(m[1]), 0);
      return (text.match(/About to Show called on an item/g) || []).length + repeats;
    };
    await waitFor(() => warned() >= answered, { what: 'the counts of the folded warnings' });
    assert.equal((app.stderr().match(/About to Show called on an item/g) || []).length, 1, app.stderr().slice(0, 2000));
    assert.ok(app.stderr().split('\n').filter(Boolean).length <= 10, app.stderr().slice(0, 2000));
  } finally {
    watcher.stop();
    await app.stop();
    home.remove();
  }
});

test('no watcher and no XEmbed tray: the line once, and a watcher started later takes the item', async () => {
  const home = makeHome();
  const app = await startApp(session, home, { args: ['--start-hidden'], webdriver: false });
  let watcher;
  try {
    await waitFor(() => noTrayLines(app).length === 1, { what: 'the no-tray line' });
    assert.equal(noTrayLines(app)[0], `${NO_TRAY_LINE}no StatusNotifierWatcher on the session bus and no XEmbed system tray on the screen`);
    watcher = await startWatcher(session);
    await waitFor(() => watcher.items.length === 1, { what: 'the item to register with a watcher started later' });
    const item = await watcher.item(watcher.items[0]);
    await item.activate(0, 0);
    await waitFor(() => app.isVisible(), { what: 'Activate to show the window' });
    assert.equal(noTrayLines(app).length, 1, app.stderr());
  } finally {
    watcher?.stop();
    await app.stop();
    home.remove();
  }
});

test('an XEmbed tray and no watcher: the status icon shows the window, and standard error holds only the program\'s lines', async () => {
  const home = makeHome();
  const app = await startApp(xembed, home, { args: ['--start-hidden'], webdriver: false });
  try {
    const icon = await trayIconWindow(xembed, app.proc.pid);
    await clickTray(xembed, icon, 1);
    await waitFor(() => app.isVisible(), { what: 'the window after a tray left click' });
    const foreign = app.stderr().split('\n').filter((line) => line && !line.startsWith('Lumarello '));
    assert.deepEqual(foreign, [], app.stderr());
    assert.deepEqual(noTrayLines(app), []);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('a watcher and an XEmbed tray: the item alone shows; when the watcher leaves, the status icon stands in', async () => {
  const watcher = await startWatcher(xembed);
  const home = makeHome();
  const app = await startApp(xembed, home, { args: ['--start-hidden'], webdriver: false });
  try {
    await waitFor(() => watcher.items.length === 1, { what: 'the item to register' });
    // xdotool ends with 1 when it finds no window.
    assert.throws(() => xembed.x('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid), '--name', '^Lumarello$']),
      /Command failed/, 'no status icon beside the item');
    watcher.stop();
    const icon = await trayIconWindow(xembed, app.proc.pid);
    await clickTray(xembed, icon, 1);
    await waitFor(() => app.isVisible(), { what: 'the window after a left click on the status icon' });
    assert.deepEqual(noTrayLines(app), [], app.stderr());
  } finally {
    watcher.stop();
    await app.stop();
    home.remove();
  }
});
