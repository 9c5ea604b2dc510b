// What the page may call, checked through the real bridge: refused and allowed shell operations,
// the opener's URL rule, the save dialog, and a page from another origin.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { chmodSync, existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { pageCall, pageCalls, startPageCall } from './lib/calls.js';
import { dialogOpen, waitForDialog, typePathAndConfirm, cancelDialog, waitForDialogGone } from './lib/dialog.js';

const acl = (cmd) => `Command ${cmd} not allowed by ACL`;
// A reply in short: its error text, or what it answered (cut, a capture is long).
const outcome = (reply) => (reply.ok ? `answered ${JSON.stringify(reply.value)?.slice(0, 40)}` : reply.error ?? reply.thrown);

let session;
let home;
let app;
let windowId;
let opened;
let other;

// A default handler for web addresses and folders that records what it was asked to open.
function installOpenHandler() {
  opened = join(home.home, 'opened.txt');
  const script = join(home.home, 'record-open');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${opened}'\n`);
  chmodSync(script, 0o755);
  const apps = join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(apps, { recursive: true });
  const types = ['x-scheme-handler/http', 'x-scheme-handler/https', 'inode/directory'];
  writeFileSync(join(apps, 'e2e-open-recorder.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Open recorder', `Exec=${script} %u`, 'NoDisplay=true',
    `MimeType=${types.join(';')};`, '',
  ].join('\n'));
  mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    ['[Default Applications]', ...types.map((t) => `${t}=e2e-open-recorder.desktop`), ''].join('\n'));
}

const openedLines = () => (existsSync(opened) ? readFileSync(opened, 'utf8').split('\n').filter(Boolean) : []);

before(async () => {
  session = await startSession({ width: 1400, height: 900 });
  home = makeHome();
  installOpenHandler();
  other = await startOtherOrigin();
  // The view shows no other origin; automation may show this one, so that its calls can be tried.
  const remote = new URL(other.url('/')).origin;
  app = await startApp(session, home, { env: { LUMARELLO_AUTOMATION_REMOTE_ORIGIN: remote } });
  windowId = await waitFor(() => app.windowId(), { what: 'the main window' });
});

after(async () => {
  await app?.stop();
  other?.close();
  home?.remove();
  await session?.stop();
});

test('window close and minimize, every clipboard and global-shortcut operation: refused with the ACL text', async () => {
  const refused = [
    'plugin:window|close', 'plugin:window|minimize',
    ...['clear', 'read_image', 'read_text', 'write_html', 'write_image', 'write_text'].map((op) => `plugin:clipboard-manager|${op}`),
    ...['is_registered', 'register', 'register_all', 'unregister', 'unregister_all'].map((op) => `plugin:global-shortcut|${op}`),
  ];
  const replies = await pageCalls(app.page, refused.map((cmd) => [cmd, { label: 'main', text: 'e2e', shortcut: 'F9', shortcuts: ['F9'] }]));
  assert.deepEqual(replies, refused.map((cmd) => ({ ok: false, error: acl(cmd) })));
  assert.ok(app.isVisible(), 'the refused close left the window open');
});

test('allowed without being used by the page: always-on-top, reveal in folder, the open dialog; own commands need no key', async () => {
  const above = () => session.x('xprop', ['-id', windowId, '_NET_WM_STATE']).includes('_NET_WM_STATE_ABOVE');
  assert.deepEqual(await pageCall(app.page, 'plugin:window|set_always_on_top', { label: 'main', value: true }), { ok: true, value: null });
  await waitFor(above, { what: 'the window kept above' });
  assert.deepEqual(await pageCall(app.page, 'plugin:window|set_always_on_top', { label: 'main', value: false }), { ok: true, value: null });
  await waitFor(() => !above(), { what: 'the window no longer kept above' });

  const folder = join(home.home, 'shown');
  mkdirSync(folder);
  writeFileSync(join(folder, 'item.png'), 'x');
  assert.deepEqual(await pageCall(app.page, 'plugin:opener|reveal_item_in_dir', { paths: [join(folder, 'item.png')] }), { ok: true, value: null });
  // The handler gets the folder as a path or as a file URI, as GIO sees fit.
  await waitFor(() => openedLines().some((line) => line === folder || line === `file://${folder}`), { what: 'the folder handed to the default handler' });

  const open = await startPageCall(app.page, 'plugin:dialog|open', { options: {} });
  const dialog = await waitForDialog(session, app.proc.pid, 'Open File');
  await cancelDialog(session, dialog);
  assert.deepEqual(await waitFor(() => open.reply(), { what: 'the open dialog reply' }), { ok: true, value: null });

  const capture = await pageCall(app.page, 'capture_primary_screen', {});
  assert.equal(capture.ok, true, capture.error);
  assert.ok(capture.value.startsWith('data:image/png;base64,iVBORw0KGgo'));

  // Allowed, but no operation of this shell bears the name.
  const scope = await pageCall(app.page, 'plugin:fs|scope-app-index', {});
  assert.equal(scope.ok, false);
  assert.match(scope.error, /not supported/);
});

test('open_url: an https address reaches the default handler; other schemes and capital letters are refused', async () => {
  const before = openedLines().length;
  assert.deepEqual(await pageCall(app.page, 'plugin:opener|open_url', { url: 'https://example.test/x' }), { ok: true, value: null });
  await waitFor(() => openedLines().length > before, { what: 'the default handler to run' });
  for (const url of ['file:///etc/passwd', 'HTTPS://example.test']) {
    assert.deepEqual(await pageCall(app.page, 'plugin:opener|open_url', { url }), { ok: false, error: `Not allowed to open url ${url}` });
  }
  assert.deepEqual(openedLines().slice(before), ['https://example.test/x']);
});

test('the save dialog answers null when cancelled and the typed path when confirmed', async () => {
  const options = { defaultPath: 'lumarello.png', filters: [{ name: 'PNG Image', extensions: ['png'] }] };
  let call = await startPageCall(app.page, 'plugin:dialog|save', { options });
  await cancelDialog(session, await waitForDialog(session, app.proc.pid));
  assert.deepEqual(await waitFor(() => call.reply(), { what: 'the cancelled dialog reply' }), { ok: true, value: null });
  await waitForDialogGone(session, app.proc.pid);

  const target = join(home.home, 'chosen.png');
  call = await startPageCall(app.page, 'plugin:dialog|save', { options });
  await typePathAndConfirm(session, await waitForDialog(session, app.proc.pid), target);
  assert.deepEqual(await waitFor(() => call.reply(), { what: 'the confirmed dialog reply' }), { ok: true, value: target });
  assert.equal(existsSync(target), false, 'the dialog only chooses; it writes nothing');
});

// Pages on another origin, served by the test: a plain page, and a frame that makes the calls of
// its query through the bridge and posts the replies to the page around it.
function startOtherOrigin() {
  let frameRequests = 0;
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    res.writeHead(200, { 'Content-Type': 'text/html' });
    if (url.pathname === '/frame') frameRequests += 1;
    if (url.pathname !== '/frame') {
      res.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
      return;
    }
    res.end(`<!doctype html><script>(async () => {
      const out = [];
      for (const [cmd, args] of ${url.searchParams.get('calls')}) {
        try { out.push(await webkit.messageHandlers.lumarello.postMessage({ cmd, args })); } catch (e) { out.push({ thrown: String(e) }); }
      }
      parent.postMessage(out, '*');
    })();</script>`);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
    frameRequests: () => frameRequests,
    close: () => server.close(),
  })));
}

const PNG_URL = 'data:image/png;base64,iVBORw0KGgo=';

test("a frame from another origin inside the program's page is refused its calls", async () => {
  try {
    const written = join(home.home, 'from-frame.png');
    const calls = [
      ['capture_primary_screen', {}],
      ['save_png_to_path', { dataUrl: PNG_URL, path: written }],
      ['load_image_file_as_data_url', { path: opened }],
      ['plugin:event|emit', { event: 'e2e-frame', payload: null }],
      ['plugin:opener|open_url', { url: 'https://example.test/frame' }],
    ];
    const openedBefore = openedLines().length;
    await app.page.exec(`window.__frameState = { loaded: false, replies: null };
      window.addEventListener('message', (event) => { window.__frameState.replies = event.data; }, { once: true });
      const frame = document.createElement('iframe');
      frame.addEventListener('load', () => { window.__frameState.loaded = true; });
      frame.src = arguments[0];
      document.body.append(frame);`, other.url(`/frame?calls=${encodeURIComponent(JSON.stringify(calls))}`));
    // A frame that the page does not let load at all makes no call either.
    const state = await waitFor(async () => {
      const now = await app.page.exec('return window.__frameState');
      return (now.replies || (now.loaded && other.frameRequests() === 0)) && now;
    }, { what: 'the frame to answer' });
    // A frame without the bridge cannot call at all, which is as good as the refusal.
    const refusedOrUnreachable = (reply, i) => (reply.thrown ? acl(calls[i][0]) : outcome(reply));
    if (state.replies) assert.deepEqual(state.replies.map(refusedOrUnreachable), calls.map(([cmd]) => acl(cmd)));
    assert.equal(existsSync(written), false, 'nothing was written');
    assert.equal(openedLines().length, openedBefore, 'nothing was opened');
  } finally {
    await app.page.exec("document.querySelectorAll('iframe').forEach((frame) => frame.remove())");
  }
});

test('a page from another origin is refused every shell operation and every own command', async () => {
  await app.page.navigate(other.url('/'));
  assert.equal(await app.page.title(), 'elsewhere');
  const written = join(home.home, 'remote.png');
  const calls = [
    ...['hide', 'show', 'maximize', 'unmaximize', 'unminimize', 'set_focus'].map((op) => [`plugin:window|${op}`, { label: 'main' }]),
    ['plugin:window|set_always_on_top', { label: 'main', value: true }],
    ...['listen', 'unlisten', 'emit', 'emit_to'].map((op) => [`plugin:event|${op}`, { event: 'lumarello-start-select', target: 'main', handler: 1, eventId: 1 }]),
    ...['save', 'open', 'message'].map((op) => [`plugin:dialog|${op}`, { options: {}, message: 'm' }]),
    ['plugin:opener|open_url', { url: 'https://example.test/remote' }],
    ['plugin:opener|reveal_item_in_dir', { paths: [home.home] }],
    ['capture_primary_screen', {}],
    ['save_png_to_path', { dataUrl: PNG_URL, path: written }],
    ['save_png_from_data_url', { dataUrl: PNG_URL, fileName: written }],
    ['load_image_file_as_data_url', { path: opened }],
  ];
  const openedBefore = openedLines().length;
  const replies = await pageCalls(app.page, calls);
  assert.deepEqual(replies.map(outcome), calls.map(([cmd]) => acl(cmd)));
  assert.ok(app.isVisible(), 'the window was not hidden');
  assert.equal(dialogOpen(session, app.proc.pid, '.+ File'), false, 'no dialog opened');
  assert.equal(existsSync(written), false, 'nothing was written');
  assert.equal(openedLines().length, openedBefore, 'nothing was opened');
});
