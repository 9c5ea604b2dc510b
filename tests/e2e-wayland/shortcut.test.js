// PrintScreen in a Wayland session through the desktop's global-shortcut portal:
// xdg-desktop-portal's real frontend, in front of the test's own backend (Debian's wlr backend
// binds no shortcuts), whose key presses the test makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus } from '../e2e/lib/road.js';
import { recordHostEvents } from '../e2e/lib/host-events.js';
import { setTimeout as sleep } from 'node:timers/promises';
import { sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';

const session = sessionsOfThisFile();

const SETUP_FAILED = 'Lumarello PrintScreen setup failed; continuing without global hotkey: ';

test('The program binds PrintScreen through the portal, and the desktop\'s key press opens the stage', { skip: skipUnlessRoot }, async () => {
  const s = await session();
  const app = await startApp(s);
  try {
    const bind = await waitFor(() => s.backend.calls.find((c) => c.method === 'BindShortcuts'), { what: 'the shortcut to be bound' });
    assert.deepEqual(bind.shortcuts, [{ id: 'print-screen', description: 'Capture a region', preferredTrigger: 'Print' }]);
    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Local mode');
    assert.doesNotMatch(app.stderr(), /PrintScreen setup failed/);

    const starts = await recordHostEvents(app.page, 'lumarello-start-select');
    s.backend.press();
    await waitForStatus(app, 'Select area');
    assert.equal((await starts.events()).length, 1);
    // Held down, the key is one press however often the desktop repeats it; a press after the
    // release is the next one.
    s.backend.press();
    s.backend.release();
    s.backend.press();
    s.backend.release();
    await waitFor(async () => (await starts.events()).length >= 2, { what: 'the second press' });
    await sleep(1000); // room for an event that should not come
    assert.equal((await starts.events()).length, 2);
  } finally {
    await app.stop();
  }
});

for (const [what, options, reason] of [
  ['no portal runs', { portal: false }, 'no desktop portal is running on the session bus'],
  ['the desktop refuses the session', { backend: { refuse: 'CreateSession' } }, 'the desktop refused a global-shortcut session'],
  ['the user declines the shortcut', { backend: { refuse: 'BindShortcuts' } }, 'the PrintScreen shortcut was declined on the desktop'],
]) {
  test(`When ${what}, setup says so and the program goes on without the hotkey`, { skip: skipUnlessRoot }, async () => {
    const s = await session(options);
    const app = await startApp(s);
    try {
      await waitFor(() => app.stderr().includes(SETUP_FAILED), { what: 'the setup line' });
      const line = app.stderr().split('\n').find((l) => l.startsWith(SETUP_FAILED));
      assert.equal(line, SETUP_FAILED + reason);
      await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
      await waitForStatus(app, 'Local mode');
      assert.equal(app.proc.exitCode, null, 'the program runs on');
    } finally {
      await app.stop();
    }
  });
}
