// PrintScreen in a Wayland session through the desktop's global-shortcut portal:
// xdg-desktop-portal's real frontend, in front of the test's own backend (Debian's wlr backend
// binds no shortcuts), whose key presses the test makes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus } from '../e2e/lib/road.js';
import { recordHostEvents } from '../e2e/lib/host-events.js';
import { setTimeout as sleep } from 'node:timers/promises';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';
import { startOutOfOrderPortal } from './lib/out-of-order-portal.js';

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
  ['the desktop binds the shortcut without a key', { backend: { trigger: '' } },
    'the desktop bound the PrintScreen shortcut without a key; give "Capture a region" a key in the desktop\'s keyboard shortcut settings'],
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

// A portal may send a request's Response and then fail the very call that made the request.
// The request is settled by the first of the two; the later failure changes nothing and touches
// nothing, which memcheck sees: no invalid read, write or free in the whole run.
test('A portal that answers a request and then fails its call: the first answer counts, once, and no freed memory is touched', { skip: skipUnlessRoot, timeout: 480000 }, async () => {
  const s = await session({ portal: false });
  for (const [method, code, reason] of [
    ['CreateSession', 2, 'the desktop refused a global-shortcut session'],
    ['CreateSession', 0, null],
    ['BindShortcuts', 2, 'the desktop refused the PrintScreen shortcut'],
    ['BindShortcuts', 0, null],
  ]) {
    const what = `${method} answered ${code} and then failed`;
    const portal = await startOutOfOrderPortal(s.env.DBUS_SESSION_BUS_ADDRESS, { method, code });
    const log = join(s.root, `memcheck-${method}-${code}.log`);
    const app = await startApp(s, { args: ['--start-hidden'], webdriver: false, valgrind: log });
    try {
      await waitFor(() => portal.calls.includes('BindShortcuts') || app.stderr().includes(SETUP_FAILED), { timeout: 180000, what: `${what}: the requests` });
      await sleep(2000); // room for what the late failure would do
      const lines = app.stderr().split('\n').filter((l) => l.startsWith(SETUP_FAILED));
      assert.deepEqual(lines, reason ? [SETUP_FAILED + reason] : [], what);
      assert.deepEqual(portal.calls, method === 'CreateSession' && code !== 0 ? ['CreateSession'] : ['CreateSession', 'ListShortcuts', 'BindShortcuts'], what);
      assert.equal(app.proc.exitCode, null, `${what}: the program runs on`);
      app.proc.kill('SIGTERM');
      await Promise.race([app.exited, sleep(60000)]);
      const report = readFileSync(log, 'utf8');
      assert.match(report, /ERROR SUMMARY: 0 errors/, `${what}: memcheck's report\n${report.slice(-6000)}`);
    } finally {
      await app.stop();
      portal.stop();
    }
  }
});
