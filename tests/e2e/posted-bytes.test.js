// Bytes handed over ahead of a call, in the real program and engine, by either road: the page
// process's __lumarelloHandBytes, or a POST to the page's own address. The host holds them for the
// window's next own call, which takes them once; a page from elsewhere can neither hand bytes
// over nor name them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { randomBytes } from 'node:crypto';
import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { pageCall } from './lib/calls.js';
import { decodePng, encodePng } from './lib/png.js';

let session;
let home;
let app;
let remote;

function startServer() {
  const server = createServer((req, res) => {
    res.writeHead(200, { 'Content-Type': 'text/html' });
    res.end('<!doctype html><title>elsewhere</title><p>elsewhere</p>');
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
    close: () => server.close(),
  })));
}

before(async () => {
  session = await startSession({ width: 1280, height: 900 });
  home = makeHome();
  remote = await startServer();
  app = await startApp(session, home, { env: { LUMARELLO_AUTOMATION_REMOTE_ORIGIN: new URL(remote.url('/')).origin } });
  await waitFor(() => app.isVisible(), { what: 'the main window' });
});

after(async () => {
  await app?.stop();
  remote?.close();
  home?.remove();
  await session?.stop();
});

// A picture whose every pixel differs, with transparent and half-transparent ones.
const WIDTH = 37;
const HEIGHT = 23;
function picture() {
  const rgba = Buffer.alloc(WIDTH * HEIGHT * 4);
  for (let i = 0; i < rgba.length; i++) rgba[i] = (i * 31 + (i >> 7)) & 0xff;
  return rgba;
}

// Posts the bytes from the page the view shows: {status, text} of the answer, or {thrown}.
function post(bytes, path = '/.deposit/save_png_to_path', url = 'lumarello://localhost') {
  return app.page.execAsync(`
    const [hex, target, mode] = arguments;
    const body = new Uint8Array(hex.match(/../g).map((h) => parseInt(h, 16)));
    try {
      const response = await fetch(target, { method: 'POST', body, mode });
      return { status: response.status, text: await response.text() };
    } catch (error) {
      return { thrown: String(error) };
    }`, Buffer.from(bytes).toString('hex'), url + path, url.startsWith('lumarello:') ? 'same-origin' : 'no-cors');
}

const NOT_HELD = 'Invalid message: the bytes named by the call are not held (each is taken once, by the next call)';
const ref = (id) => ({ __lumarelloDeposit: id });

test('posted pixels are written by the next call that names them, once; the next own call drops what it does not name', async () => {
  const rgba = picture();
  const deposit = await post(rgba);
  assert.equal(deposit.status, 200, JSON.stringify(deposit));
  const target = join(home.home, 'posted.png');
  assert.deepEqual(await pageCall(app.page, 'save_png_to_path', { pixels: ref(deposit.text), width: WIDTH, height: HEIGHT, path: target }),
    { ok: true, value: target });
  const file = decodePng(readFileSync(target));
  assert.deepEqual([file.width, file.height], [WIDTH, HEIGHT]);
  assert.ok(file.rgba.equals(rgba), 'the file holds the posted pixels');

  const again = join(home.home, 'again.png');
  assert.deepEqual(await pageCall(app.page, 'save_png_to_path', { pixels: ref(deposit.text), width: WIDTH, height: HEIGHT, path: again }),
    { ok: false, error: NOT_HELD });

  // An own call in between drops them; a shell operation does not.
  const dropped = await post(rgba);
  assert.equal(dropped.status, 200);
  assert.deepEqual(await pageCall(app.page, 'plugin:window|is_visible', {}), { ok: true, value: true });
  const encoded = await pageCall(app.page, 'encode_png_from_pixels', { pixels: ref(dropped.text), width: WIDTH, height: HEIGHT });
  assert.equal(encoded.ok, true, JSON.stringify(encoded).slice(0, 200));
  const held = await post(rgba);
  await pageCall(app.page, 'load_image_file_as_data_url', { path: join(home.home, 'missing.png') });
  assert.deepEqual(await pageCall(app.page, 'save_png_to_path', { pixels: ref(held.text), width: WIDTH, height: HEIGHT, path: again }),
    { ok: false, error: NOT_HELD });

  // The command's own checks stand: the bytes must be width x height x 4.
  const short = await post(rgba.subarray(4));
  const reply = await pageCall(app.page, 'save_png_to_path', { pixels: ref(short.text), width: WIDTH, height: HEIGHT, path: again });
  assert.equal(reply.ok, false);
  assert.match(reply.error, /pixels/);
  assert.equal(existsSync(again), false, 'nothing written for bytes not named or not fitting');
});

// Hands the bytes (from offset 3 of a larger buffer, so that a view into it is read as a view) over
// through the page process: {id} or {refused}.
function hand(bytes, cmd = 'save_png_to_path') {
  return app.page.execAsync(`
    const [hex, cmd] = arguments;
    const all = new Uint8Array([7, 7, 7, ...hex.match(/../g).map((h) => parseInt(h, 16)), 7]);
    try {
      return { id: await __lumarelloHandBytes(cmd, all.subarray(3, all.length - 1)) };
    } catch (error) {
      return { refused: String(error) };
    }`, Buffer.from(bytes).toString('hex'), cmd);
}

test('bytes handed over by the page process are written by the next call that names them, once', async () => {
  assert.equal(await app.page.exec('return typeof __lumarelloHandBytes'), 'function');
  const rgba = picture();
  const handed = await hand(rgba);
  assert.ok(handed.id, JSON.stringify(handed));
  const target = join(home.home, 'handed.png');
  assert.deepEqual(await pageCall(app.page, 'save_png_to_path', { pixels: ref(handed.id), width: WIDTH, height: HEIGHT, path: target }),
    { ok: true, value: target });
  assert.ok(decodePng(readFileSync(target)).rgba.equals(rgba), 'the file holds the handed pixels');
  assert.deepEqual(await pageCall(app.page, 'save_png_to_path', { pixels: ref(handed.id), width: WIDTH, height: HEIGHT, path: target }),
    { ok: false, error: NOT_HELD });

  // An ArrayBuffer is handed whole.
  const whole = await app.page.execAsync(`
    const id = await __lumarelloHandBytes('encode_png_from_pixels', new Uint8Array([10, 20, 30, 255]).buffer);
    return webkit.messageHandlers.lumarello.postMessage({ cmd: 'encode_png_from_pixels', args: { pixels: { __lumarelloDeposit: id }, width: 1, height: 1 } });`);
  assert.equal(whole.ok, true, JSON.stringify(whole));
  const png = decodePng(Buffer.from(whole.value.replace(/^data:image\/png;base64,/, ''), 'base64'));
  assert.deepEqual([...png.rgba], [10, 20, 30, 255]);

  const refusals = await app.page.execAsync(`
    const tries = [
      ['plugin:window|hide', new Uint8Array(3)],
      ['', new Uint8Array(3)],
      [5, new Uint8Array(3)],
      ['save_png_to_path', new Uint16Array(3)],
      ['save_png_to_path', [1, 2, 3]],
      ['save_png_to_path', new Uint8Array((128 << 20) + 1)],
      ['save_png_to_path\u0000x', new Uint8Array(3)],
      ['save_png_to_path\uD800', new Uint8Array(3)],
    ];
    const out = [];
    for (const [cmd, bytes] of tries) {
      try { out.push('held ' + await __lumarelloHandBytes(cmd, bytes)); } catch (error) { out.push(String(error)); }
    }
    return out;`);
  assert.deepEqual(refusals, [
    'Bytes not allowed: they must name the command they are for',
    'Bytes not allowed: they must name the command they are for',
    'Invalid message: the bytes must name the command they are for',
    'Invalid message: only Uint8Array, Uint8ClampedArray and ArrayBuffer carry bytes',
    'Invalid message: only Uint8Array, Uint8ClampedArray and ArrayBuffer carry bytes',
    'Invalid message: more than 128 MiB of bytes',
    'Invalid message: the command name holds a NUL or a lone surrogate',
    'Invalid message: the command name holds a NUL or a lone surrogate',
  ]);
});

test('the count of deposits held is capped; a flood of hand-overs is refused, and the next own call makes room', async () => {
  const r = await app.page.execAsync(`
    const outcomes = {};
    const handed = await Promise.all(Array.from({ length: 3000 },
      () => __lumarelloHandBytes('save_png_to_path', new Uint8Array(0)).then(() => 'held', (error) => String(error))));
    for (const outcome of handed) outcomes[outcome] = (outcomes[outcome] ?? 0) + 1;
    await webkit.messageHandlers.lumarello.postMessage({ cmd: 'load_image_file_as_data_url', args: { path: '/nonexistent' } });
    const after = await __lumarelloHandBytes('encode_png_from_pixels', new Uint8Array([1, 2, 3, 4]));
    const call = await webkit.messageHandlers.lumarello.postMessage({ cmd: 'encode_png_from_pixels', args: { pixels: { __lumarelloDeposit: after }, width: 1, height: 1 } });
    return { outcomes, ok: call.ok };`);
  assert.deepEqual(r, { outcomes: { held: 1024, 'Invalid message: more than 1024 deposits of bytes held for the next call': 1976 }, ok: true });
  // The posting road counts against the same cap.
  const posted = [];
  for (let i = 0; i < 3; i++) posted.push(await post([i]));
  assert.ok(posted.every((p) => p.status === 200), JSON.stringify(posted));
});

test('the refusal of too many bytes names the limit, whatever is held already, on both roads', async () => {
  const r = await app.page.execAsync(`
    const limit = 128 << 20;
    await __lumarelloHandBytes('save_png_to_path', new Uint8Array(150));
    const out = [];
    try { out.push(await __lumarelloHandBytes('save_png_to_path', new Uint8Array(limit - 100))); } catch (error) { out.push(String(error)); }
    const response = await fetch('/.deposit/save_png_to_path', { method: 'POST', body: new Uint8Array(limit) });
    out.push(response.status + ' ' + await response.text());
    await webkit.messageHandlers.lumarello.postMessage({ cmd: 'load_image_file_as_data_url', args: { path: '/nonexistent' } });
    return out;`);
  assert.deepEqual(r, ['Invalid message: more than 128 MiB of bytes', '413 Invalid message: more than 128 MiB of bytes']);
});

test('every kind of body posted to the page\'s address is read as bytes or refused with a clear reply', async () => {
  const r = await app.page.execAsync(`
    const bytes = () => new Uint8Array([11, 22, 33, 127]);
    const withBlob = new FormData();
    withBlob.append('f', new Blob([bytes()]), 'a.bin');
    const kinds = {
      bytes: () => bytes(),
      buffer: () => bytes().buffer,
      blob: () => new Blob([bytes()]),
      file: () => new File([bytes()], 'x.bin'),
      text: () => '\u000b\u0016!\u007f',
      stream: () => new ReadableStream({ start(c) { c.enqueue(bytes()); c.close(); } }),
    };
    // The held bytes, as the 1 x 1 picture they make.
    const pixel = async (id) => {
      const reply = await webkit.messageHandlers.lumarello.postMessage({ cmd: 'encode_png_from_pixels', args: { pixels: { __lumarelloDeposit: id }, width: 1, height: 1 } });
      return reply.ok ? reply.value : reply.error;
    };
    const out = {};
    for (const [kind, body] of Object.entries(kinds)) {
      try {
        const response = await fetch('/.deposit/encode_png_from_pixels', { method: 'POST', body: body(), duplex: 'half' });
        out[kind] = response.ok ? await pixel(await response.text()) : response.status + ' ' + await response.text();
      } catch (error) {
        out[kind] = String(error);
      }
      out['xhr ' + kind] = kind === 'stream' ? 'none' : await new Promise((resolve) => {
        const request = new XMLHttpRequest();
        request.open('POST', '/.deposit/encode_png_from_pixels');
        request.onload = () => resolve(request.status === 200 ? pixel(request.responseText) : request.status + ' ' + request.responseText);
        request.onerror = () => resolve('error');
        request.send(body());
      });
    }
    for (const kind of ['form', 'params']) {
      const body = kind === 'form' ? new FormData() : new URLSearchParams('a=1');
      if (kind === 'form') body.append('t', 'text');
      const response = await fetch('/.deposit/save_png_to_path', { method: 'POST', body });
      out[kind] = response.status;
    }
    try {
      await fetch('/.deposit/save_png_to_path', { method: 'POST', body: withBlob });
      out.formWithBlob = 'read';
    } catch (error) {
      out.formWithBlob = String(error).replace(/ \\(.*/, '');
    }
    await webkit.messageHandlers.lumarello.postMessage({ cmd: 'load_image_file_as_data_url', args: { path: '/nonexistent' } });
    return out;`);
  const pixel = r.bytes;
  assert.deepEqual([...decodePng(Buffer.from(pixel.replace(/^data:image\/png;base64,/, ''), 'base64')).rgba], [11, 22, 33, 127]);
  assert.deepEqual(r, {
    bytes: pixel, 'xhr bytes': pixel, buffer: pixel, 'xhr buffer': pixel, blob: pixel, 'xhr blob': pixel,
    file: pixel, 'xhr file': pixel, text: pixel, 'xhr text': pixel, stream: pixel, 'xhr stream': 'none',
    form: 200, params: 200, formWithBlob: 'TypeError: Bytes not allowed: the body could not be read as bytes',
  });
  assert.equal(app.proc.exitCode, null);
  assert.equal(app.proc.signalCode, null);
});

test('a long reply text comes from the page process when the page asks for it so, whole and once', async () => {
  // Noise does not compress: the data URL is well over the size that is handed over.
  const side = 700;
  const noise = randomBytes(side * side * 4);
  const path = join(home.home, 'noise.png');
  writeFileSync(path, encodePng(side, side, noise));
  assert.equal(await app.page.exec('return typeof __lumarelloTakeText'), 'function');

  const r = await app.page.execAsync(`
    const [path] = arguments;
    const post = (message) => webkit.messageHandlers.lumarello.postMessage(message);
    const inline = await post({ cmd: 'load_image_file_as_data_url', args: { path } });
    const named = await post({ cmd: 'load_image_file_as_data_url', args: { path }, takesText: true });
    const small = await post({ cmd: 'plugin:window|is_visible', args: {}, takesText: true });
    const taken = await __lumarelloTakeText(named.value.__lumarelloText);
    let again;
    try { again = await __lumarelloTakeText(named.value.__lumarelloText); } catch (error) { again = String(error); }
    let wrong;
    try { wrong = await __lumarelloTakeText(5); } catch (error) { wrong = String(error); }
    return { inline: inline.value, keys: Object.keys(named.value), taken, small, again, wrong };`, path);
  assert.ok(r.inline.length > 1 << 20 && r.inline.startsWith('data:image/png;base64,'), 'without asking, the text is in the reply');
  assert.deepEqual(decodePng(Buffer.from(r.inline.slice(r.inline.indexOf(',') + 1), 'base64')).rgba, noise);
  assert.deepEqual(r.keys, ['__lumarelloText']);
  assert.ok(r.taken === r.inline, 'the text taken is the reply text');
  assert.deepEqual(r.small, { ok: true, value: true }, 'a short reply is the reply itself');
  assert.equal(r.again, 'Invalid message: the reply text did not arrive', 'a text is taken once');
  assert.equal(r.wrong, 'Invalid message: a reply text is named by a text');
});

test('reply texts the page does not take are held within a budget and dropped after a while; a late taker hears why', async () => {
  const side = 700;
  const path = join(home.home, 'noise-held.png');
  writeFileSync(path, encodePng(side, side, randomBytes(side * side * 4)));
  const named = await app.page.execAsync(`
    const [path] = arguments;
    const ids = [];
    for (let i = 0; i < 60; i++) {
      const reply = await webkit.messageHandlers.lumarello.postMessage({ cmd: 'load_image_file_as_data_url', args: { path }, takesText: true });
      ids.push(reply.value.__lumarelloText);
    }
    const take = (id) => __lumarelloTakeText(id).then((text) => text.slice(0, 22), (error) => String(error));
    return { ids, first: await take(ids[0]), last: await take(ids[59]) };`, path);
  // Some 2.6 MB each: the first fit in 128 MiB; the last did not.
  assert.equal(named.first, 'data:image/png;base64,');
  assert.equal(named.last, 'Invalid message: the reply text was dropped: more than 128 MiB of reply texts held');
  await new Promise((resolve) => setTimeout(resolve, 11000));
  const late = await app.page.execAsync(`
    return __lumarelloTakeText(arguments[0]).then(() => 'taken', (error) => String(error));`, named.ids[1]);
  assert.equal(late, 'Invalid message: the reply text was dropped: it was not taken within 10 s');
});

test('a post that names no own command, or more than the limit, is refused and holds nothing', async () => {
  const cases = [
    ['/.deposit/', 404, 'Bytes not allowed: they must name the command they are for'],
    ['/.deposit/plugin:window|hide', 404, 'Bytes not allowed: they must name the command they are for'],
    ['/index.html', 404, 'Bytes not allowed: they must name the command they are for'],
  ];
  for (const [path, status, text] of cases) assert.deepEqual(await post([1, 2, 3], path), { status, text }, path);
  const big = await app.page.execAsync(`
    const response = await fetch('/.deposit/save_png_to_path', { method: 'POST', body: new Uint8Array((128 << 20) + 1) });
    return { status: response.status, text: await response.text() };`);
  assert.deepEqual(big, { status: 413, text: 'Invalid message: more than 128 MiB of bytes' });
});

test('a page from another origin in the main window cannot hand bytes over, nor name them', async () => {
  await app.page.navigate(remote.url('/'));
  try {
    assert.equal(await app.page.title(), 'elsewhere');
    assert.deepEqual(await app.page.exec('return [typeof __lumarelloHandBytes, typeof __lumarelloTakeText]'), ['undefined', 'undefined'],
      'no hand-over for another origin');
    // Neither its fetch nor a form sent to the page's address leaves bytes behind: the fetch
    // reaches the program while the window shows the other origin, and is refused (one line for
    // many); the form's POST is refused as a navigation.
    const before = app.stderr().length;
    const fetched = await app.page.execAsync(`
      const out = [];
      for (let i = 0; i < 50; i++) {
        try {
          out.push((await fetch('lumarello://localhost/.deposit/save_png_to_path', { method: 'POST', body: new Uint8Array(3), mode: 'no-cors' })).status);
        } catch (error) {
          out.push(0);
        }
      }
      return out;`);
    assert.deepEqual(fetched, Array(50).fill(0));
    const refusal = "page bytes refused: Bytes not allowed: the page is not the program's own page in its main window";
    const since = () => app.stderr().slice(before);
    const repeats = () => [...since().matchAll(/\(the line above was repeated (\d+) more times?\)/g)].reduce((sum, m) => sum + Number(m[1]), 0);
    await waitFor(() => repeats() === 49, { what: 'the count of refusals' });
    assert.equal(since().split(refusal).length - 1, 1, since());
    await app.page.exec(`const form = document.createElement('form');
      form.method = 'POST';
      form.enctype = 'text/plain';
      form.action = 'lumarello://localhost/.deposit/save_png_to_path';
      const field = document.createElement('input');
      field.name = 'pixels';
      field.value = 'x'.repeat(64);
      form.append(field);
      document.body.append(form);
      form.submit();`);
    await new Promise((resolve) => setTimeout(resolve, 1500));
    assert.equal(await app.page.title(), 'elsewhere', 'the form\'s POST did not navigate');
    assert.equal(app.stderr().slice(before).split(refusal).length - 1, 1, 'and reached nothing that holds bytes');
    const target = join(home.home, 'remote.png');
    const reply = await pageCall(app.page, 'save_png_to_path', { pixels: ref('0'), width: 1, height: 1, path: target });
    assert.deepEqual(reply, { ok: false, error: 'Command save_png_to_path not allowed by ACL' });
    assert.equal(existsSync(target), false);
  } finally {
    await app.page.navigate('lumarello://localhost/index.html');
  }
});
