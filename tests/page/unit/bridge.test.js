import { test } from 'node:test';
import assert from 'node:assert/strict';

// The transport as the engine offers it: records what was posted and answers with success.
const posted = [];
globalThis.webkit = {
  messageHandlers: {
    lumarello: {
      postMessage: async (message) => {
        posted.push(message);
        return { ok: true, value: 'done' };
      },
    },
  },
};
const { invoke } = await import('../../../page/bridge.js');

test('a value the engine cannot hand over is refused at once, and nothing is posted', async () => {
  let deep = [];
  for (let i = 0; i < 100000; i++) deep = [deep];
  const cycle = {};
  cycle.self = cycle;
  const cases = [
    [{ f: () => 1 }, 'Invalid message: a function cannot be sent'],
    [{ o: { a: 1, method() { return 2; } } }, 'Invalid message: a function cannot be sent'],
    [{ deep }, 'Invalid message: values nest too deep'],
    [{ cycle }, 'Invalid message: values nest too deep'],
    [{ s: Symbol('x') }, 'Invalid message: a symbol cannot be sent'],
    [{ n: 1n }, 'Invalid message: a bigint cannot be sent'],
    [{ wide: new Int16Array(2) }, 'Invalid message: only Uint8Array, Uint8ClampedArray and ArrayBuffer carry bytes'],
  ];
  posted.length = 0;
  for (const [args, error] of cases) await assert.rejects(invoke('save_png_to_path', args), (e) => e === error);
  assert.equal(posted.length, 0);
});

// The page's own address as the host answers it: holds each body and answers its id.
const deposited = [];
globalThis.fetch = async (url, init) => {
  deposited.push({ url, method: init.method, body: new Uint8Array(init.body instanceof ArrayBuffer ? init.body : init.body.buffer.slice(init.body.byteOffset, init.body.byteOffset + init.body.byteLength)) });
  if (String(url).endsWith('/refused')) return new Response('Bytes not allowed: no', { status: 403 });
  return new Response(`id-${deposited.length}`, { status: 200 });
};

test('bytes are posted ahead, each as a body for the call, and the call names them in their place', async () => {
  const all = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) % 256);
  posted.length = 0;
  deposited.length = 0;
  const args = { a: all, b: [new Uint8ClampedArray([0, 255])], c: new Uint8Array([1, 128]).buffer, d: 'text' };
  assert.equal(await invoke('save_png_to_path', args), 'done');
  assert.deepEqual(deposited.map((d) => [d.url, d.method]), Array(3).fill(['/.deposit/save_png_to_path', 'POST']));
  assert.deepEqual(deposited.map((d) => Array.from(d.body)), [Array.from(all), [0, 255], [1, 128]]);
  assert.deepEqual(posted, [{ cmd: 'save_png_to_path', args: {
    a: { __lumarelloDeposit: 'id-1' }, b: [{ __lumarelloDeposit: 'id-2' }], c: { __lumarelloDeposit: 'id-3' }, d: 'text' } }]);
});

test('a refused post fails the call with the host\'s text, and the call is not posted', async () => {
  posted.length = 0;
  await assert.rejects(invoke('refused', { a: new Uint8Array(3) }), (e) => e === 'Bytes not allowed: no');
  assert.equal(posted.length, 0);
});

test('no own call is read between a call\'s bytes and itself', async () => {
  const order = [];
  const saved = globalThis.webkit.messageHandlers.lumarello.postMessage;
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  globalThis.webkit.messageHandlers.lumarello.postMessage = async (message) => {
    order.push(`call ${message.cmd}`);
    if (message.cmd === 'slow') await held;
    return { ok: true, value: message.cmd };
  };
  const savedFetch = globalThis.fetch;
  globalThis.fetch = async (url) => {
    order.push(`bytes ${url}`);
    return new Response('id', { status: 200 });
  };
  try {
    const calls = [invoke('slow'), invoke('with_bytes', { b: new Uint8Array(1) }), invoke('after'), invoke('plugin:event|emit')];
    await new Promise((resolve) => setTimeout(resolve, 20));
    // The shell operation goes at once; the own calls wait their turn.
    assert.deepEqual(order, ['call slow', 'call plugin:event|emit']);
    release();
    assert.deepEqual(await Promise.all(calls), ['slow', 'with_bytes', 'after', 'plugin:event|emit']);
    assert.deepEqual(order, ['call slow', 'call plugin:event|emit', 'bytes /.deposit/with_bytes', 'call with_bytes', 'call after']);
  } finally {
    globalThis.webkit.messageHandlers.lumarello.postMessage = saved;
    globalThis.fetch = savedFetch;
  }
});

test('a message the engine refuses to post rejects with the Invalid message text', async () => {
  const saved = globalThis.webkit.messageHandlers.lumarello.postMessage;
  globalThis.webkit.messageHandlers.lumarello.postMessage = async () => { throw new Error('DataCloneError'); };
  try {
    await assert.rejects(invoke('x', {}), (e) => e === 'Invalid message: DataCloneError');
  } finally {
    globalThis.webkit.messageHandlers.lumarello.postMessage = saved;
  }
});
