// PrintScreen in KDE Plasma's own session: the program's shortcut as kglobalaccel holds it,
// through xdg-desktop-portal-kde's GlobalShortcuts, with no System Settings window at start.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus } from '../e2e/lib/road.js';
import { missingKde, sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/program.js';
import { kglobalaccel } from './lib/kglobalaccel.js';

const session = sessionsOfThisFile();
const skip = skipUnlessRoot || missingKde();
const SETUP_FAILED = 'Lumarello PrintScreen setup failed; continuing without global hotkey: ';

// The components that hold the program's shortcut.
const ours = async (accel) => (await accel.components()).filter((c) => c.shortcuts.some((s) => s.name === 'print-screen'));

test('At start the shortcut lands in one kglobalaccel component on Print with no System Settings, invoking it starts a capture, and a second start makes no new component', { skip }, async () => {
  const s = await session();
  const accel = await kglobalaccel(s);
  try {
    const before = (await accel.components()).length;
    let app = await startApp(s);
    const [component] = await waitFor(async () => { const c = await ours(accel); return c.length ? c : null; }, { what: 'the program\'s component in kglobalaccel' });
    assert.deepEqual(component.shortcuts.find((x) => x.name === 'print-screen').keys, [accel.QT_KEY_PRINT], 'bound to Print');
    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Local mode');
    assert.doesNotMatch(app.stderr(), /PrintScreen setup failed/);
    assert.deepEqual(s.settingsStarts(), [], 'nothing asked for System Settings or kcmshell');
    assert.deepEqual((await app.windows()).map((w) => w.caption), ['Lumarello'], 'no other window of the program');
    assert.equal((await s.kwin.windows()).filter((w) => w.pid !== app.proc.pid && w.resourceClass !== 'swaybg').length, 0, 'no desktop window opened');

    await accel.invoke(component.path, 'print-screen');
    await waitForStatus(app, 'Select area', 60000);
    await app.stop();

    app = await startApp(s);
    await waitFor(() => app.page.exec("return document.getElementById('status')?.textContent"), { what: 'the second start\'s page' });
    await waitFor(async () => /PrintScreen setup failed/.test(app.stderr()) || (await ours(accel)).length > 0, { what: 'the second registration' });
    // Room for a second component that should not come.
    await new Promise((resolve) => setTimeout(resolve, 3000));
    assert.deepEqual((await ours(accel)).map((c) => c.unique), [component.unique], 'the same one component');
    assert.equal((await accel.components()).length, before + 1);
    assert.doesNotMatch(app.stderr(), /PrintScreen setup failed/);
    assert.deepEqual(s.settingsStarts(), []);
    await accel.invoke(component.path, 'print-screen');
    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Select area', 60000);
    await app.stop();
  } finally {
    accel.stop();
  }
});

test('When another program holds Print, as Spectacle does by default, the setup line says so and where to change it', { skip }, async () => {
  const s = await session();
  const accel = await kglobalaccel(s);
  try {
    const given = await accel.takeKey('org.kde.spectacle.desktop', 'Spectacle', 'RectangularRegionScreenShot', 'Capture Rectangular Region', accel.QT_KEY_PRINT);
    assert.deepEqual(given, [accel.QT_KEY_PRINT]);
    const app = await startApp(s);
    try {
      await waitFor(() => app.stderr().includes(SETUP_FAILED), { timeout: 90000, what: 'the setup line' });
      const line = app.stderr().split('\n').find((l) => l.startsWith(SETUP_FAILED));
      assert.equal(line, `${SETUP_FAILED}Print is taken by Spectacle, so the desktop gave "Capture a region" no key; give it a key in System Settings → Shortcuts → com_dravox_lumarello, or take Print from Spectacle there`);
      assert.deepEqual(s.settingsStarts(), []);
      assert.deepEqual(await accel.holdersOfPrint(), [{ component: 'org.kde.spectacle.desktop', shortcut: 'RectangularRegionScreenShot' }], 'Spectacle keeps its key');
    } finally {
      await app.stop();
    }
  } finally {
    accel.stop();
  }
});
