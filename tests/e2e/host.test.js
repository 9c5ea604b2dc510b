// The host in the tray: start-hidden, log-in start, close-to-hide, tray entries, PrintScreen.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp, BINARY } from './lib/app.js';
import { countHostEvents } from './lib/host-events.js';
import { trayIconWindow, clickTray, chooseTrayEntry } from './lib/tray.js';

let session;
before(async () => { session = await startSession({ tray: true }); });
after(async () => { await session?.stop(); });

function activeWindow() {
  try {
    return session.x('xdotool', ['getactivewindow']).trim();
  } catch {
    return null;
  }
}

test('without the switch the window is shown and focused; the autostart entry names the program', async () => {
  const home = makeHome();
  // A program folder whose name has spaces.
  const folder = join(home.home, 'my programs');
  mkdirSync(folder);
  const binary = join(folder, 'lumarello');
  copyFileSync(BINARY, binary);
  session.x('chmod', ['+x', binary]);
  const app = await startApp(session, home, { binary });
  try {
    const id = await waitFor(() => app.windowId(), { what: 'the main window' });
    await waitFor(() => activeWindow() === id, { what: 'focus on the main window' });
    // Both parts of the class name the desktop entry com.dravox.lumarello.desktop, so a desktop
    // finds its icon and name.
    assert.equal(session.x('xprop', ['-id', id, 'WM_CLASS']).trim(),
      'WM_CLASS(STRING) = "com.dravox.lumarello", "com.dravox.lumarello"');
    const entry = home.read('.config/autostart/com.dravox.lumarello.desktop');
    assert.match(entry, /^Type=Application$/m);
    assert.match(entry, /^Name=Lumarello$/m);
    assert.ok(entry.includes(`\nExec="${binary}" --start-hidden\n`), entry);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('switch variants: only the exact "--start-hidden" keeps the window hidden', async () => {
  for (const [args, hidden] of [[['--START-HIDDEN'], false], [['--start-hidden=1'], false], [['-x', '--start-hidden'], true]]) {
    const home = makeHome();
    const app = await startApp(session, home, { args });
    try {
      if (hidden) {
        await sleep(1500);
        assert.equal(app.isVisible(), false, args.join(' '));
        assert.ok(home.read('.config/autostart/com.dravox.lumarello.desktop').includes('--start-hidden'));
      } else {
        await waitFor(() => app.isVisible(), { what: `the window with ${args.join(' ')}` });
      }
    } finally {
      await app.stop();
      home.remove();
    }
  }
});

test('hidden start: PrintScreen sends one start-select per press, none with Ctrl; the tray brings the window back', async () => {
  const home = makeHome();
  const app = await startApp(session, home, { args: ['--start-hidden'] });
  try {
    const events = await countHostEvents(app.page, 'lumarello-start-select');
    await sleep(500);
    assert.equal(app.isVisible(), false);
    session.x('xdotool', ['key', 'ctrl+Print']);
    await sleep(700);
    assert.equal(await events.count(), 0, 'Ctrl+PrintScreen is not the hotkey');
    session.x('xdotool', ['key', 'Print']);
    await waitFor(async () => (await events.count()) === 1, { what: 'one start-select event' });
    // Held down past the auto-repeat delay: still one press.
    session.x('xdotool', ['keydown', 'Print']);
    await sleep(1500);
    session.x('xdotool', ['keyup', 'Print']);
    await sleep(700);
    assert.equal(await events.count(), 2);
    // Num Lock on does not stop the hotkey.
    session.x('xdotool', ['key', 'Num_Lock']);
    session.x('xdotool', ['key', 'Print']);
    session.x('xdotool', ['key', 'Num_Lock']);
    await waitFor(async () => (await events.count()) === 3, { what: 'a press with Num Lock on' });
    assert.equal(app.stderr().includes('PrintScreen setup failed'), false, app.stderr());
  } finally {
    await app.stop();
    home.remove();
  }
});

test('closing hides the window and keeps the page; tray left click shows it; tray menu entries act in order', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const id = await waitFor(() => app.windowId(), { what: 'the main window' });
    await app.page.exec('window.__keptState = 42;');
    const events = await countHostEvents(app.page, 'lumarello-start-select');
    session.x('xdotool', ['windowactivate', '--sync', id]);
    session.x('xdotool', ['key', 'alt+F4']);
    await waitFor(() => !app.isVisible(), { what: 'the window to hide' });
    assert.equal(app.proc.exitCode, null, 'the process keeps running');

    const icon = await trayIconWindow(session, app.proc.pid);
    await clickTray(session, icon, 1);
    await waitFor(() => app.isVisible(), { what: 'the window after a tray left click' });
    assert.equal(await app.page.exec('return window.__keptState'), 42);

    // "Open App" (first entry) after hiding again.
    session.x('xdotool', ['key', 'alt+F4']);
    await waitFor(() => !app.isVisible(), { what: 'the window to hide again' });
    await chooseTrayEntry(session, icon, 1);
    await waitFor(() => app.isVisible(), { what: '"Open App"' });

    // "Select" (second entry) sends the start-select event.
    await chooseTrayEntry(session, icon, 2);
    await waitFor(async () => (await events.count()) === 1, { what: '"Select" to send start-select' });

    // "Exit" (third entry) ends the process with code 0.
    await sleep(500);
    await chooseTrayEntry(session, icon, 3);
    const { code } = await Promise.race([app.exited, sleep(10000).then(() => ({ code: 'still running' }))]);
    assert.equal(code, 0);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('an unwritable autostart folder prints the failure line and the program runs on', async () => {
  const home = makeHome();
  mkdirSync(join(home.home, '.config'), { recursive: true });
  writeFileSync(join(home.home, '.config/autostart'), 'a file where the folder should be');
  const app = await startApp(session, home);
  try {
    await waitFor(() => app.isVisible(), { what: 'the window' });
    assert.match(app.stderr(), /^Lumarello startup registration failed: Not a directory \(os error 20\)$/m);
    assert.equal(readFileSync(join(home.home, '.config/autostart'), 'utf8'), 'a file where the folder should be');
  } finally {
    await app.stop();
    home.remove();
  }
});

test('with PrintScreen held by another client the hotkey line appears and "Select" still works', async () => {
  const other = await startSession({ tray: true, openboxPrintBinding: true });
  const home = makeHome();
  const app = await startApp(other, home, { args: ['--start-hidden'] });
  try {
    await waitFor(() => /Lumarello PrintScreen setup failed; continuing without global hotkey: .+/.test(app.stderr()), {
      what: 'the hotkey failure line',
    });
    // Openbox's binding cannot be read from outside: the words stay general, in one line.
    assert.match(app.stderr(), /^Lumarello PrintScreen setup failed; continuing without global hotkey: another program holds the Print key \(a desktop keyboard shortcut or another screenshot tool\); free the key there and start the program again$/m);
    const events = await countHostEvents(app.page, 'lumarello-start-select');
    const icon = await trayIconWindow(other, app.proc.pid);
    await chooseTrayEntry(other, icon, 2);
    await waitFor(async () => (await events.count()) === 1, { what: '"Select" to send start-select' });
  } finally {
    await app.stop();
    home.remove();
    await other.stop();
  }
});
