// The tray in a Wayland session: the program's StatusNotifierItem registers with the session's
// watcher, its menu's "Select" starts a capture that the desktop's portal takes, and waybar (a
// real tray host) shows its icon.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { chownSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { decodePng } from '../e2e/lib/png.js';
import { compiledIcon, iconPixels } from '../e2e/lib/tray-icon.js';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus } from '../e2e/lib/road.js';
import { startWatcher } from '../e2e/lib/status-notifier.js';
import { busNames, sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';
import { setTimeout as sleep } from 'node:timers/promises';

const NO_TRAY_LINE = 'Lumarello tray setup failed; continuing without tray: ';
const noTrayLines = (app) => app.stderr().split('\n').filter((line) => line.startsWith(NO_TRAY_LINE));

const session = sessionsOfThisFile();

test('The item registers with the watcher, and its "Select" captures through the portal', { skip: skipUnlessRoot }, async () => {
  const s = await session();
  const watcher = await startWatcher(s);
  const app = await startApp(s);
  try {
    await waitFor(() => watcher.items.length === 1, { what: 'the item to register' });
    assert.equal(watcher.items[0], `org.kde.StatusNotifierItem-${app.proc.pid}-1`);
    const item = await watcher.item(watcher.items[0]);
    const props = await item.properties();
    assert.deepEqual([props.Id, props.Title, props.Status], ['com.dravox.lumarello', 'Lumarello', 'Active']);
    assert.doesNotMatch(app.stderr(), /tray setup/);

    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Local mode');
    const menu = await item.menu(props.Menu);
    const entries = await menu.entries();
    assert.deepEqual(entries.map((e) => e.label), ['Open App', 'Select', 'Exit']);
    await menu.click(entries.find((e) => e.label === 'Select').id);
    await waitForStatus(app, 'Select area');
  } finally {
    await app.stop();
    watcher.stop();
  }
});

test('waybar, a real tray host in the session, shows the icon\'s pixels in its tray', { skip: skipUnlessRoot }, async () => {
  const s = await session();
  const folder = join(s.env.XDG_CONFIG_HOME, 'waybar');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'config'), JSON.stringify({ layer: 'top', position: 'top', height: 28, 'modules-right': ['tray'], tray: { 'icon-size': 16 } }));
  writeFileSync(join(folder, 'style.css'), 'window#waybar { background: #202020; }');
  for (const path of [folder, join(folder, 'config'), join(folder, 'style.css')]) chownSync(path, s.user.uid, s.user.gid);
  s.spawn('waybar', 'waybar', []);
  await waitFor(() => busNames(s).includes('org.kde.StatusNotifierWatcher'), { what: 'waybar\'s watcher' });
  const icon = compiledIcon();
  const bar = () => decodePng(readFileSync(s.screenshot(join(s.root, 'bar.png'), ['-g', `0,0 ${s.width}x28`])));
  assert.equal(iconPixels(bar(), icon).count, 0, 'no icon before the program runs');
  const app = await startApp(s, { args: ['--start-hidden'] });
  try {
    const shown = await waitFor(() => { const seen = iconPixels(bar(), icon); return seen.count >= 120 ? seen : null; }, { timeout: 60000, what: 'the icon in waybar\'s tray' });
    const { left, top, right, bottom } = shown.box;
    assert.ok(right - left < 24 && bottom - top < 24, `the icon's pixels lie in one icon-sized place: ${JSON.stringify(shown.box)}`);
    assert.ok(left > s.width / 2, `in the tray at the bar's right end: ${JSON.stringify(shown.box)}`);
  } finally {
    await app.stop();
  }
});

// The tray line tells how things ended once the last watcher answered: a watcher that refuses
// the item and gives its name to one that takes it leaves nothing to tell.
test('A watcher that refuses the item: no line when the next watcher takes it, one line when none does', { skip: skipUnlessRoot }, async () => {
  const s = await session();
  const refusal = 'no room for the item';
  for (const [what, next, lines] of [
    ['the next watcher takes the item', true, []],
    ['no other watcher comes', false, [`${NO_TRAY_LINE}the StatusNotifierWatcher refused the item: ${refusal}; the display is not X11, so there is no XEmbed tray`]],
  ]) {
    const refusing = await startWatcher(s, { refuse: refusal, replaceable: true });
    const app = await startApp(s, { args: ['--start-hidden'], webdriver: false });
    let taking = null;
    try {
      await waitFor(() => refusing.refused.length === 1, { what: `${what}: the refusal` });
      if (next) {
        taking = await startWatcher(s, { replace: true });
        await waitFor(() => taking.items.length === 1, { what: `${what}: the item to register` });
      }
      await sleep(5000); // past the wait for another watcher
      assert.deepEqual(noTrayLines(app), lines, what);
    } finally {
      await app.stop();
      taking?.stop();
      refusing.stop();
    }
  }
});
