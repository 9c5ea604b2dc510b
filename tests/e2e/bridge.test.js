// The page bridge under what a careless or hostile page posts, in the real program and engine:
// wrong-typed options, texts that would be cut, budgets, floods of calls, and navigation away
// from the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { pageCall, pageCalls } from './lib/calls.js';

let session;
let home;
let app;
let remote;
let elsewhere;

const rssMiB = () => Number(readFileSync(`/proc/${app.proc.pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) / 1024;
const alive = () => app.proc.exitCode === null && app.proc.signalCode === null;

// A plain page on another origin.
function startServer() {
  let requests = 0;
  const server = createServer((req, res) => {
    requests += 1;
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
    requests: () => requests,
    close: () => server.close(),
  })));
}

// The default handler for web addresses: writes the address and the allocator tunables it was
// started with.
let launched;
function registerLaunchRecorder() {
  launched = join(home.home, 'launched.txt');
  const applications = join(home.env.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  mkdirSync(home.env.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(join(applications, 'e2e-launch-recorder.desktop'), [
    '[Desktop Entry]', 'Type=Application', 'Name=Launch recorder', 'NoDisplay=true',
    `Exec=/bin/sh -c 'printf "%%s|%%s" "$1" "\${GLIBC_TUNABLES-unset}" > ${launched}' sh %u`,
    'MimeType=x-scheme-handler/https;', '',
  ].join('\n'));
  writeFileSync(join(home.env.XDG_CONFIG_HOME, 'mimeapps.list'),
    ['[Default Applications]', 'x-scheme-handler/https=e2e-launch-recorder.desktop', ''].join('\n'));
}

before(async () => {
  session = await startSession({ width: 1280, height: 900 });
  home = makeHome();
  registerLaunchRecorder();
  remote = await startServer();
  elsewhere = await startServer();
  app = await startApp(session, home, {
    env: { LUMARELLO_AUTOMATION_REMOTE_ORIGIN: new URL(remote.url('/')).origin },
  });
});

after(async () => {
  await app?.stop();
  remote?.close();
  elsewhere?.close();
  home?.remove();
  await session?.stop();
});

const wrong = [5, 'text', { a: 1 }, [true], true];
const kinds = (value) => (Array.isArray(value) ? 'array' : typeof value);

test('every option of every shell operation, given a value of the wrong type, is refused naming it', async () => {
  // [command, args builder, the argument's name in the refusal, the types it takes]
  const table = [
    ['plugin:dialog|save', (v) => ({ options: v }), 'options', ['object']],
    ...['directory', 'multiple', 'title', 'defaultPath', 'filters'].flatMap((key) => ['save', 'open'].map((op) => [
      `plugin:dialog|${op}`, (v) => ({ options: { [key]: v } }), `options.${key}`,
      { directory: ['boolean'], multiple: ['boolean'], title: ['string'], defaultPath: ['string'], filters: ['array'] }[key]])),
    ['plugin:dialog|save', (v) => ({ options: { filters: [{ name: v, extensions: ['png'] }] } }), 'options.filters.name', ['string']],
    ['plugin:dialog|save', (v) => ({ options: { filters: [{ name: 'PNG', extensions: [v] }] } }), 'options.filters.extensions', ['string']],
    ['plugin:dialog|message', (v) => ({ message: v }), 'message', ['string']],
    ['plugin:dialog|message', (v) => ({ message: 'm', kind: v }), 'kind', ['string']],
    ...['show', 'hide', 'set_focus', 'maximize'].map((op) => [`plugin:window|${op}`, (v) => ({ label: v }), 'label', ['string']]),
    ['plugin:window|set_always_on_top', (v) => ({ label: 'main', value: v }), 'value', ['boolean']],
    ['plugin:event|listen', (v) => ({ event: v, handler: 1 }), 'event', ['string']],
    ['plugin:event|listen', (v) => ({ event: 'e2e-x', handler: v }), 'handler', ['number']],
    ['plugin:event|unlisten', (v) => ({ event: 'e2e-x', eventId: v }), 'eventId', ['number']],
    ['plugin:event|emit_to', (v) => ({ event: 'e2e-x', target: v }), 'target', ['string', 'object']],
    ['plugin:opener|open_url', (v) => ({ url: v }), 'url', ['string']],
    ['plugin:opener|reveal_item_in_dir', (v) => ({ paths: v }), 'paths', ['array']],
    ['save_png_to_path', (v) => ({ dataUrl: v, path: join(home.home, 'x.png') }), 'dataUrl', ['string']],
    ['save_png_to_path', (v) => ({ dataUrl: 'x,YWJj', path: v }), 'path', ['string']],
    ['save_png_from_data_url', (v) => ({ dataUrl: 'x,YWJj', fileName: v }), 'fileName', ['string']],
    ['load_image_file_as_data_url', (v) => ({ path: v }), 'path', ['string']],
  ];
  const calls = [];
  for (const [cmd, args, key, takes] of table) {
    for (const value of wrong) {
      if (takes.includes(kinds(value))) continue;
      calls.push([cmd, args(value), key]);
    }
  }
  const replies = await pageCalls(app.page, calls.map(([cmd, args]) => [cmd, args]));
  replies.forEach((reply, i) => {
    const [cmd, args, key] = calls[i];
    const what = `${cmd} ${JSON.stringify(args)}`;
    assert.equal(reply.ok, false, what);
    assert.ok(reply.error.includes(key), `${what}: ${reply.error}`);
  });
  assert.ok(alive(), 'the program is still running');
  assert.ok(app.isVisible(), 'and its window is still shown');
  assert.deepEqual(readdirSync(home.home).filter((f) => f.endsWith('.png')), [], 'nothing was written');
});

const badText = 'Invalid message: a text holds a NUL or a lone surrogate';

test('a text with a NUL or a lone surrogate is refused whole, never cut', async () => {
  const lone = join(home.home, 'lone\uD800.png');
  const nul = join(home.home, 'nul\u0000.png');
  const ok = 'data:image/png;base64,iVBORw0KGgo=';
  const cases = [
    [['capture_primary_screen\u0000junk', {}], 'Invalid message: the command name holds a NUL or a lone surrogate'],
    [['save_png_to_path', { dataUrl: ok, path: lone }], badText],
    [['save_png_to_path', { dataUrl: ok, path: nul }], badText],
    [['save_png_to_path', { dataUrl: 'data:,QUJD\u0000@@@@', path: join(home.home, 'abc.png') }], badText],
    [['save_png_to_path', { dataUrl: ok, path: join(home.home, 'key.png'), ['k\uDC00']: 1 }],
      'Invalid message: a member name holds a NUL or a lone surrogate'],
  ];
  const replies = await pageCalls(app.page, cases.map(([call]) => call));
  assert.deepEqual(replies, cases.map(([, error]) => ({ ok: false, error })));
  assert.deepEqual(readdirSync(home.home).filter((f) => f.endsWith('.png') || f.startsWith('lone') || f.startsWith('nul')), []);
  // A surrogate pair is a character like any other.
  const pair = join(home.home, 'pair\uD83D\uDE00.png');
  assert.deepEqual(await pageCall(app.page, 'save_png_to_path', { dataUrl: ok, path: pair }), { ok: true, value: pair });
  assert.ok(existsSync(pair));
});

// Messages beyond the budget, built in the page: shared sub-objects that a tree walk would
// expand 2^40 times, more values than the budget, and more text than it.
const OVERSIZED = `
  let shared = { leaf: 'x' };
  for (let i = 0; i < 40; i++) shared = { a: shared, b: shared };
  const wide = Array.from({ length: 200000 }, () => 1);
  const long = 'a'.repeat(130 * 1024 * 1024);
  const calls = [['capture_primary_screen', { shared }], ['save_png_to_path', { dataUrl: wide, path: '/tmp/x' }],
    ['save_png_to_path', { dataUrl: long, path: '/tmp/x' }]];
  const out = [];
  for (const [cmd, args] of calls) {
    try { out.push(await webkit.messageHandlers.lumarello.postMessage({ cmd, args })); } catch (e) { out.push({ thrown: String(e) }); }
  }
  return out;`;

test('a message beyond the budget is refused unexpanded, from the local page and from another origin', async () => {
  const local = await app.page.execAsync(OVERSIZED);
  assert.deepEqual(local.map((r) => r.ok), [false, false, false]);
  local.forEach((r) => assert.match(r.error, /^Invalid message: /));
  assert.match(local[0].error, /values/);
  assert.match(local[2].error, /MiB/);
  assert.ok(rssMiB() < 1024, `RSS ${rssMiB()} MiB`);

  await app.page.navigate(remote.url('/'));
  try {
    // The page process refuses the message with more values than the host reads before it is
    // sent; the others reach the host, which reads only their names.
    const refused = await app.page.execAsync(OVERSIZED);
    assert.deepEqual(refused, [
      { ok: false, error: 'Command capture_primary_screen not allowed by ACL' },
      { ok: false, error: 'Invalid message: more than 100000 values' },
      { ok: false, error: 'Command save_png_to_path not allowed by ACL' }]);
    // A name that would be cut is refused as it is; a permitted name comes first, so a text that
    // would be cut deeper in the arguments is never read.
    assert.deepEqual(await pageCalls(app.page, [['capture_primary_screen\u0000junk', {}],
      ['save_png_to_path', { dataUrl: 'data:,QUJD\u0000@@@@', path: join(home.home, 'remote\uD800.png') }]]), [
      { ok: false, error: 'Invalid message: the command name holds a NUL or a lone surrogate' },
      { ok: false, error: 'Command save_png_to_path not allowed by ACL' }]);
    // A flood of calls from the remote page: each costs a small reply.
    const flood = await app.page.execAsync(`
      const calls = [];
      for (let i = 0; i < 20000; i++) calls.push(webkit.messageHandlers.lumarello.postMessage({ cmd: 'capture_primary_screen', args: {} }));
      const replies = await Promise.all(calls);
      return replies.filter((r) => r && r.ok === false && r.error === 'Command capture_primary_screen not allowed by ACL').length;`);
    assert.equal(flood, 20000);
    assert.ok(rssMiB() < 1024, `RSS ${rssMiB()} MiB`);
  } finally {
    await app.page.navigate('lumarello://localhost/index.html');
    await waitFor(async () => (await app.page.exec("return document.getElementById('app')?.childElementCount ?? 0")) > 0, { what: 'the page back' });
  }
  assert.ok(alive());
});

test('a message carrying bytes is refused before the engine turns each byte into a value of the host\'s, local and remote', async () => {
  const send = `
    const values = [new Uint8Array(4 << 20), new Float64Array(8), new Uint8Array(4).buffer, new DataView(new ArrayBuffer(4))];
    const out = [];
    for (const value of values) {
      out.push(await webkit.messageHandlers.lumarello.postMessage({ cmd: 'save_png_to_path', args: { dataUrl: 'x,', path: '/tmp/x', nested: [{ value }] } }));
    }
    return out;`;
  const refusal = { ok: false, error: 'Invalid message: bytes (a typed array or an ArrayBuffer) cannot be sent in a message' };
  assert.deepEqual(await app.page.execAsync(send), Array(4).fill(refusal));
  await app.page.navigate(remote.url('/'));
  try {
    assert.deepEqual(await app.page.execAsync(send), Array(4).fill(refusal));
    // The guard cannot be taken away by the page.
    const kept = await app.page.execAsync(`
      const proto = Object.getPrototypeOf(webkit.messageHandlers.lumarello);
      try { proto.postMessage = null; } catch {}
      try { delete proto.postMessage; } catch {}
      return webkit.messageHandlers.lumarello.postMessage({ cmd: 'x', args: { value: new Uint8Array(8) } });`);
    assert.deepEqual(kept, refusal);
  } finally {
    await app.page.navigate('lumarello://localhost/index.html');
    await waitFor(async () => (await app.page.exec("return document.getElementById('app')?.childElementCount ?? 0")) > 0, { what: 'the page back' });
  }
  assert.ok(rssMiB() < 1024, `RSS ${rssMiB()} MiB`);
});

// Random messages: wrong types, unknown commands, huge strings, deep nesting, lone surrogates.
const RANDOM_MESSAGES = `
  let seed = 12345;
  const rand = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return seed % n; };
  const names = ['capture_primary_screen', 'save_png_to_path', 'load_image_file_as_data_url', 'save_png_from_data_url',
    'plugin:window|is_visible', 'plugin:event|listen', 'plugin:opener|open_url', 'plugin:window|close', 'nope', ''];
  const value = (depth) => {
    switch (rand(depth > 3 ? 6 : 9)) {
      case 0: return rand(1000) - 500;
      case 1: return 'p\\uD800' + rand(9);
      case 2: return '/tmp/lumarello-random-' + rand(100);
      case 3: return null;
      case 4: return rand(2) === 0;
      case 5: return rand(50) === 0 ? 'x'.repeat(1 << 20) : 'text';
      case 6: return [value(depth + 1), value(depth + 1)];
      case 7: { let deep = []; for (let i = 0; i < 70; i++) deep = [deep]; return deep; }
      default: return { path: value(depth + 1), dataUrl: value(depth + 1), url: value(depth + 1) };
    }
  };
  const message = () => {
    switch (rand(6)) {
      case 0: return value(0);
      case 1: return { cmd: value(0), args: value(0) };
      default: return { cmd: names[rand(names.length)], args: { path: value(1), dataUrl: value(1), url: value(1), event: value(1) } };
    }
  };`;

test('10,000 random messages answered one by one and 8,000 posted at once: every one is answered', async () => {
  // In rounds, each within the driver's script time limit; the generator goes on where it stopped.
  let oneByOne = 0;
  for (let round = 0; round < 10; round++) {
    oneByOne += await app.page.execAsync(`${RANDOM_MESSAGES}
      seed = window.__seed ?? seed;
      let answered = 0;
      for (let i = 0; i < 1000; i++) {
        const m = message();
        if (m && m.cmd === 'capture_primary_screen') m.cmd = 'nope';
        try { const r = await webkit.messageHandlers.lumarello.postMessage(m); if (r && typeof r.ok === 'boolean') answered++; } catch (e) { answered++; }
      }
      window.__seed = seed;
      return answered;`);
  }
  assert.equal(oneByOne, 10000);
  assert.ok(alive());
  const atOnce = await app.page.execAsync(`
    const calls = [];
    for (let i = 0; i < 8000; i++) calls.push(webkit.messageHandlers.lumarello.postMessage({ cmd: 'plugin:window|is_visible', args: {} }));
    return (await Promise.all(calls)).filter((r) => r && r.ok === true && r.value === true).length;`);
  assert.equal(atOnce, 8000);
  assert.ok(alive());
  assert.ok(rssMiB() < 1024, `RSS ${rssMiB()} MiB`);
});

test('navigation cannot leave the page: location, a link, a form, a meta refresh, window.open and target=_blank', async () => {
  const target = elsewhere.url('/away');
  const ways = [
    `location.href = ${JSON.stringify(target)};`,
    `const a = document.createElement('a'); a.href = ${JSON.stringify(target)}; document.body.append(a); a.click(); a.remove();`,
    `const f = document.createElement('form'); f.method = 'post'; f.action = ${JSON.stringify(target)}; document.body.append(f); f.submit(); f.remove();`,
    `const m = document.createElement('meta'); m.httpEquiv = 'refresh'; m.content = '0;url=${target}'; document.head.append(m);`,
    `window.__opened = window.open(${JSON.stringify(target)});`,
    `const a = document.createElement('a'); a.href = ${JSON.stringify(target)}; a.target = '_blank'; document.body.append(a); a.click(); a.remove();`,
    // The page's own address, but not an existing document of it, or not by GET.
    "const f = document.createElement('form'); f.method = 'post'; f.action = '/.deposit/save_png_to_path'; document.body.append(f); f.submit(); f.remove();",
    "const f = document.createElement('form'); f.method = 'post'; f.action = '/index.html'; document.body.append(f); f.submit(); f.remove();",
    "location.href = '/missing.html';",
    "location.href = '/.deposit/save_png_to_path';",
  ];
  for (const way of ways) {
    await app.page.exec(`window.__marker = 'still here'; ${way} return true;`);
    // Give a navigation the time to start and commit, were it allowed.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await app.page.exec('return window.__marker'), 'still here', way);
    assert.equal(await app.page.url(), 'lumarello://localhost/index.html', way);
  }
  assert.equal(elsewhere.requests(), 0, 'no request reached the other origin');
  assert.deepEqual(await pageCall(app.page, 'plugin:window|is_visible', {}), { ok: true, value: true });
});

test('a program the opener starts does not get the large-page allocator setting meant for the engine', async () => {
  // The engine's processes have it: they are the program's children.
  const children = execFileSync('pgrep', ['-P', String(app.proc.pid)], { encoding: 'utf8' }).trim().split('\n');
  const environments = children.map((pid) => readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0'));
  assert.ok(environments.some((env) => env.includes('GLIBC_TUNABLES=glibc.malloc.hugetlb=1')),
    'the web engine runs with the large-page tunable');
  assert.deepEqual(await pageCall(app.page, 'plugin:opener|open_url', { url: 'https://example.test/launch' }), { ok: true, value: null });
  const line = await waitFor(() => existsSync(launched) && readFileSync(launched, 'utf8'), { what: 'the handler to run' });
  assert.equal(line, 'https://example.test/launch|unset');
});
