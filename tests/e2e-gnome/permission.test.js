// GNOME's first-time screenshot dialog: with nothing in the permission store GNOME Shell asks
// "Allow Applications to Take Screenshots?" before its portal takes the picture. The program
// waits for that answer with its window hidden (never over the dialog), says what it waits for,
// and goes on with what the user answered; the answer GNOME stores is asked no more.
import { after, test } from 'node:test';
import assert from 'node:assert/strict';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus } from '../e2e/lib/road.js';
import { gnomeSessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';
import { screenshotPermission } from './lib/permissions.js';

const session = gnomeSessionsOfThisFile();
const WAITING = 'Waiting for the desktop to answer the screenshot request...';
const TITLE = 'Allow Applications to Take Screenshots?';

async function capture(app) {
  await app.page.exec("document.getElementById('captureBtn').click()");
}

// Watches the program's window and the desktop's dialog together until `until` holds, and
// answers whether the window was ever shown while the dialog was open.
async function shownOverDialog(s, app, until) {
  let over = false;
  await waitFor(async () => {
    const [dialog, window] = [await s.shell.accessDialog(), await app.window()];
    if (dialog && window) over = true;
    return until();
  }, { timeout: 60000, interval: 100, what: 'the end of the watch' });
  return over;
}

let s;
let app;
let permission;
after(() => app?.stop());

test('GNOME asks first; the window stays hidden while it asks, the status says what the program waits for, and Allow after 15 s opens the stage', { skip: skipUnlessRoot }, async () => {
  s = await session({ width: 1280, height: 800 });
  permission = screenshotPermission(s.bus);
  await permission.clear();
  app = await startApp(s);
  await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
  await waitForStatus(app, 'Local mode');

  await capture(app);
  const dialog = await waitFor(() => s.shell.accessDialog(), { timeout: 30000, what: 'GNOME\'s screenshot dialog' });
  const asked = Date.now();
  assert.equal(dialog.texts[0], TITLE);
  assert.deepEqual(Object.keys(dialog.buttons).sort(), ['Allow', 'Deny']);
  // The user reads for 15 s; all along the dialog is up and the program's window away.
  let over = false;
  while (Date.now() - asked < 15000) {
    if (await app.window()) over = true;
    assert.ok(await s.shell.accessDialog(), 'the dialog stays until it is answered');
    await sleep(250);
  }
  assert.equal(over, false, 'the program\'s window never came while GNOME asked');
  assert.equal(await app.page.status(), WAITING);

  await s.input.click(dialog.buttons.Allow.x, dialog.buttons.Allow.y);
  await waitForStatus(app, 'Select area', 30000);
  assert.equal(await s.shell.accessDialog(), null, 'the dialog is gone');
  // The stage and its status are made while the window is still hidden; the window follows.
  await waitFor(async () => (await app.window())?.shown, { what: 'the window back with the stage' });
  assert.deepEqual(await permission.read(), { '': ['yes'] }, 'GNOME stored the answer for the program');
  await app.hands.locate();
  await app.hands.key('Escape');
  await waitForStatus(app, 'Capture canceled');
});

test('Once allowed, a capture shows no dialog', { skip: skipUnlessRoot }, async () => {
  assert.ok(app, 'the first test left the program running');
  let asked = false;
  await capture(app);
  await waitFor(async () => {
    if (await s.shell.accessDialog()) asked = true;
    return (await app.page.status()) === 'Select area';
  }, { timeout: 30000, interval: 100, what: 'the stage' });
  assert.equal(asked, false, 'no dialog appeared');
  await app.hands.locate();
  await app.hands.key('Escape');
  await waitForStatus(app, 'Capture canceled');
});

test('Deny gives a clear refusal and the window comes back only after the answer; GNOME keeps the refusal', { skip: skipUnlessRoot }, async () => {
  assert.ok(app, 'the first test left the program running');
  await permission.clear();
  await capture(app);
  await waitFor(() => s.shell.accessDialog(), { timeout: 30000, what: 'GNOME\'s screenshot dialog' });
  await waitForStatus(app, WAITING);
  // The dialog's own key for Deny.
  const over = shownOverDialog(s, app, async () => (await app.page.status()).startsWith('Capture failed'));
  await s.input.key('Escape');
  assert.equal(await over, false, 'the program\'s window never came while GNOME asked');
  const refused = await app.page.status();
  assert.match(refused, /^Capture failed: Failed to capture screen: the desktop refused the screenshot request/);
  await waitFor(() => app.window(), { what: 'the window to come back' });
  assert.deepEqual(await permission.read(), { '': ['no'] });
  // GNOME answers every later request with the stored refusal, without asking again.
  await capture(app);
  await waitForStatus(app, refused, 30000);
});

test('A dialog left open past the portal\'s own limit: the portal stops waiting without an answer, and the program ends in a clear status at its own', { skip: skipUnlessRoot }, async () => {
  assert.ok(app, 'the first test left the program running');
  await permission.clear();
  await capture(app);
  await waitFor(() => s.shell.accessDialog(), { timeout: 30000, what: 'GNOME\'s screenshot dialog' });
  const status = await waitFor(async () => {
    const now = await app.page.status();
    return now.startsWith('Capture failed') ? now : null;
  }, { timeout: 60000, interval: 250, what: 'the program to give up' });
  assert.match(status, /^Capture failed: Failed to capture screen: the desktop did not answer the screenshot request within \d+ s/);
  assert.ok(await s.shell.accessDialog(), 'GNOME still shows its dialog, which no longer counts');
  await waitFor(() => app.window(), { what: 'the window to come back' });
  await s.input.key('Escape');
  await waitFor(async () => (await s.shell.accessDialog()) === null, { what: 'the dialog to close' });
});
