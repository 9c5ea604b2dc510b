// The tray in a Wayland session: the program's StatusNotifierItem registers with the session's
// watcher, and its menu's "Select" starts a capture that the desktop's portal takes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus } from '../e2e/lib/road.js';
import { startWatcher } from '../e2e/lib/status-notifier.js';
import { sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';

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
