// The real program under Xvfb: the embedded page, stored data across restarts, start-up failures.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { startSession, makeHome } from './lib/x11.js';
import { startApp, BINARY } from './lib/app.js';

let session;
before(async () => { session = await startSession(); });
after(async () => { await session?.stop(); });

test('the page loads from the embedded origin and keeps local storage across a restart', async () => {
  const home = makeHome();
  let app = await startApp(session, home);
  try {
    assert.equal(await app.page.title(), 'Lumarello');
    assert.equal(await app.page.url(), 'lumarello://localhost/index.html');
    await app.page.exec("localStorage.setItem('e2eProbe', 'kept')");
  } finally {
    await app.stop();
  }
  assert.ok(existsSync(`${home.home}/.local/share/com.dravox.lumarello`), 'the web view keeps its data in the per-user folder');
  app = await startApp(session, home);
  try {
    assert.equal(await app.page.exec("return localStorage.getItem('e2eProbe')"), 'kept');
  } finally {
    await app.stop();
    home.remove();
  }
});

test('a path that is not one of the page files is not served', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const results = await app.page.execAsync(`
      const out = {};
      for (const path of ['/index.html', '/favicon.ico', '/INDEX.html', '/../etc/passwd']) {
        try { out[path] = (await fetch(path)).status; } catch (e) { out[path] = 'error'; }
      }
      return out;`);
    assert.equal(results['/index.html'], 200);
    for (const path of ['/favicon.ico', '/INDEX.html', '/../etc/passwd']) assert.notEqual(results[path], 200, path);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('malformed bridge messages get a clear error and the host keeps answering', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const replies = await app.page.execAsync(`
      const post = (m) => webkit.messageHandlers.lumarello.postMessage(m);
      const out = [];
      // A message that holds itself, and one nested far deeper than any call.
      const cyclic = { cmd: 'capture_primary_screen' };
      cyclic.args = { self: cyclic };
      let deep = {};
      for (let i = 0; i < 200; i++) deep = { deeper: deep };
      for (const m of ['text', 42, null, [], { cmd: 5 }, { args: {} }, { cmd: 'capture_primary_screen', args: 3 },
                       { cmd: 'capture_primary_screen', args: 'x' }, cyclic, { cmd: 'capture_primary_screen', args: deep },
                       { cmd: 'no_such_command' }]) {
        out.push(await post(m));
      }
      return out;`);
    for (const reply of replies.slice(0, 10)) {
      assert.equal(reply.ok, false);
      assert.match(reply.error, /^Invalid message: /);
    }
    assert.deepEqual(replies[10], { ok: false, error: 'Command no_such_command not found' });
    assert.equal(await app.page.title(), 'Lumarello');
    assert.equal(app.proc.exitCode, null);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('without a display the program reports the shell error and exits 101', () => {
  const home = makeHome();
  const env = { ...process.env, ...home.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const result = spawnSync(BINARY, [], { env, encoding: 'utf8', timeout: 20000 });
  home.remove();
  assert.equal(result.status, 101);
  assert.match(result.stderr, /^error while running Lumarello: .+/m);
});
