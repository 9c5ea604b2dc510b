// The Secret Service never holds the program: a service that takes the name and never answers
// leaves the window, Capture and the bridge working, and a store against it ends with a status
// line; a locked keyring is not asked to open at a hidden start, only when the user acts on the
// token. Also: relative XDG base folders are ignored.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, relative } from 'node:path';
import dbus from 'dbus-next';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { pageCall } from './lib/calls.js';

const RUN_ONLY_STATUS = 'Upload token could not be stored; kept for this run only';
// libsecret's calls wait 25 s for an answer; the window must not.
const WINDOW_DEADLINE = 15000;

const click = (app, id) => app.page.exec('document.getElementById(arguments[0]).click(); return true;', id);

async function waitForStatus(app, text, timeout = 30000) {
  await waitFor(async () => (await app.page.status()) === text, { timeout, what: `the status "${text}"` })
    .catch(async (error) => { throw new Error(`${error.message} (status: "${await app.page.status()}")`); });
}

// True once a main-sized window named Lumarello is mapped in the session.
function mainWindowMapped(session) {
  let ids = [];
  try {
    ids = session.x('xdotool', ['search', '--onlyvisible', '--name', '^Lumarello$']).trim().split('\n').filter(Boolean);
  } catch {
    return false;
  }
  return ids.some((id) => {
    const m = session.x('xdotool', ['getwindowgeometry', id]).match(/Geometry: (\d+)x(\d+)/);
    return m && Number(m[1]) >= 200 && Number(m[2]) >= 200;
  });
}

// A Secret Service of the test's own: it owns the name and records every call, answering none.
async function silentSecretService(address) {
  const bus = dbus.sessionBus({ busAddress: address });
  const calls = [];
  bus.addMethodHandler((message) => {
    calls.push(`${message.interface}.${message.member}`);
    return true;  // handled: no reply is ever sent
  });
  const DO_NOT_QUEUE = 4;
  const PRIMARY_OWNER = 1;
  assert.equal(await bus.requestName('org.freedesktop.secrets', DO_NOT_QUEUE), PRIMARY_OWNER);
  return { calls, stop: () => bus.disconnect() };
}

describe('a Secret Service that never answers', () => {
  let session;
  let service;
  before(async () => {
    session = await startSession();
    service = await silentSecretService(session.env.DBUS_SESSION_BUS_ADDRESS);
  });
  after(async () => {
    service?.stop();
    await session?.stop();
  });

  test('the window is up, Capture works and a store ends with a status line while the service is silent', async () => {
    const home = makeHome();
    const starting = startApp(session, home);
    let app;
    try {
      await waitFor(() => mainWindowMapped(session), { timeout: WINDOW_DEADLINE, interval: 50, what: 'the main window' });
      app = await starting;
      assert.ok(service.calls.length > 0, 'the program asked the service');

      // The page knows the token is still to come, and asks for it without waiting on it.
      const known = await app.page.exec('return globalThis.__lumarelloProtected');
      assert.equal(known.pending, true);
      assert.equal(known.uploadToken, '');

      await click(app, 'firstRunSkipBtn');
      await waitForStatus(app, 'Local mode');
      await click(app, 'captureBtn');
      await waitForStatus(app, 'Select area');
      await app.page.exec("window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;");
      await waitFor(async () => app.page.exec("return document.getElementById('selectionStage').hidden"), { what: 'the stage to close' });

      // Save Settings: the store waits on the service in the background.
      await click(app, 'actionsBtn');
      await click(app, 'settingsMenuBtn');
      const callsBefore = service.calls.length;
      await app.page.exec(`
        document.getElementById('baseUrlInput').value = 'https://shots.example.com';
        document.getElementById('uploadTokenInput').value = 'silent-token';
        document.getElementById('saveSettingsBtn').click();
        return true;`);
      assert.equal(await app.page.status(), 'Settings saved');
      await waitFor(() => service.calls.length > callsBefore, { what: 'the store to reach the service' });
      const answer = await pageCall(app.page, 'plugin:window|is_visible', { label: 'main' });
      assert.deepEqual(answer, { ok: true, value: true }, 'the bridge answers while the store waits');
      assert.ok(app.isVisible());
      await waitForStatus(app, RUN_ONLY_STATUS, 240000);
      assert.equal(app.proc.exitCode, null);
    } finally {
      app ??= await starting.catch(() => null);
      await app?.stop();
      home.remove();
    }
  });
});

describe('a locked keyring', () => {
  let session;
  before(async () => { session = await startSession({ keyring: true }); });
  after(async () => { await session?.stop(); });

  const lockedNow = () => session.x('gdbus', ['call', '--session', '--dest', 'org.freedesktop.secrets', '--object-path',
    '/org/freedesktop/secrets/collection/login', '--method', 'org.freedesktop.DBus.Properties.Get',
    'org.freedesktop.Secret.Collection', 'Locked']).includes('true');

  // The calls that search the keyring or ask it to open, as the bus carries them from now on.
  async function watchKeyringCalls() {
    const monitor = spawn('dbus-monitor', ['--address', session.env.DBUS_SESSION_BUS_ADDRESS,
      "type='method_call',interface='org.freedesktop.Secret.Service',member='SearchItems'",
      "type='method_call',interface='org.freedesktop.Secret.Service',member='Unlock'",
      "type='method_call',interface='org.freedesktop.Secret.Prompt'"], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    monitor.stdout.on('data', (d) => { out += d; });
    const all = () => [...out.matchAll(/ member=(\w+)/g)].map((m) => m[1]);
    // The monitor is listening once it sees a search of the test's own.
    await waitFor(() => {
      try {
        session.x('secret-tool', ['search', 'key', 'no-such-value']);
      } catch {
        // Nothing found is an exit status of its own.
      }
      return all().includes('SearchItems');
    }, { what: 'dbus-monitor' });
    const seenBefore = all().length;
    return { members: () => all().slice(seenBefore), stop: () => monitor.kill('SIGTERM') };
  }

  test('a hidden start does not ask it to open; acting on the token in Settings does', async () => {
    execFileSync('secret-tool', ['store', '--label=Lumarello upload token', 'xdg:schema', 'com.dravox.lumarello.Secret',
      'key', 'uploadToken'], { env: session.env, input: 'locked-token' });
    session.x('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.secrets', '/org/freedesktop/secrets',
      'org.freedesktop.Secret.Service.Lock', 'array:objpath:/org/freedesktop/secrets/collection/login']);
    assert.ok(lockedNow(), 'the keyring is locked');

    const watch = await watchKeyringCalls();
    const home = makeHome();
    const app = await startApp(session, home, { args: ['--start-hidden'] });
    try {
      await waitFor(() => watch.members().includes('SearchItems'), { what: 'the start to search the keyring' });
      const looked = await pageCall(app.page, 'shell:secret|lookup', { key: 'uploadToken', unlock: false });
      assert.deepEqual(looked, { ok: true, value: { available: true, uploadToken: '', pending: true, locked: true } });
      assert.equal(app.isVisible(), false);
      assert.deepEqual(watch.members().filter((m) => m !== 'SearchItems'), [], 'no unlock and no prompt at start');
      assert.ok(lockedNow());

      // The user opens Settings: now the keyring is asked to open (no prompter runs here, so it stays shut).
      await app.page.exec('document.getElementById("actionsBtn").click(); document.getElementById("settingsMenuBtn").click(); return true;');
      await waitFor(() => watch.members().includes('Unlock'), { what: 'the unlock request' });
      assert.deepEqual(await pageCall(app.page, 'plugin:window|is_visible', { label: 'main' }), { ok: true, value: false },
        'the bridge answers while the keyring is asked');
    } finally {
      watch.stop();
      await app.stop();
      home.remove();
    }
  });
});

describe('XDG base folders', () => {
  let session;
  before(async () => { session = await startSession(); });
  after(async () => { await session?.stop(); });

  test('relative XDG_DATA_HOME and XDG_CONFIG_HOME are ignored', async () => {
    const home = makeHome();
    const elsewhere = mkdtempSync(join(tmpdir(), 'lumarello-relative-'));
    // Relative to the program's working folder, they would name folders under `elsewhere`.
    const env = {
      XDG_DATA_HOME: relative(process.cwd(), join(elsewhere, 'data')),
      XDG_CONFIG_HOME: relative(process.cwd(), join(elsewhere, 'config')),
    };
    const app = await startApp(session, home, { env });
    try {
      await waitFor(() => existsSync(join(home.home, '.config/autostart/com.dravox.lumarello.desktop')), { what: 'the log-in entry' });
      await app.page.exec("localStorage.setItem('lumarelloFirstRunSeen', '1'); return true;");
      await waitFor(() => existsSync(join(home.home, '.local/share/com.dravox.lumarello')), { what: 'the data folder' });
      assert.equal(existsSync(join(elsewhere, 'data')), false);
      assert.equal(existsSync(join(elsewhere, 'config')), false);
    } finally {
      await app.stop();
      home.remove();
      rmSync(elsewhere, { recursive: true, force: true });
    }
  });
});
