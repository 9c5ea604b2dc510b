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

test('bytes go as one character per byte, every byte value kept', async () => {
  const all = Uint8Array.from({ length: 70000 }, (_, i) => (i * 7) % 256);
  posted.length = 0;
  assert.equal(await invoke('cmd', { a: all, b: new Uint8ClampedArray([0, 255]), c: new Uint8Array([1, 128]).buffer, d: 'text' }), 'done');
  const { args } = posted[0];
  const back = (text) => Array.from(text, (ch) => ch.charCodeAt(0));
  assert.deepEqual(back(args.a.__lumarelloBytes), Array.from(all));
  assert.deepEqual(back(args.b.__lumarelloBytes), [0, 255]);
  assert.deepEqual(back(args.c.__lumarelloBytes), [1, 128]);
  assert.equal(args.d, 'text');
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
