// Injected before the page's scripts: stands in for the host's side of the bridge. It records
// every call and answers like the host; tests change answers through window.__fakeHost.
(() => {
  const calls = [];
  // Bytes the page posted ahead of a call, by id, as the host holds them.
  const deposits = new Map();
  let depositCount = 0;
  const DEPOSIT_KEY = '__lumarelloDeposit';
  const isBytes = (v) => v instanceof Uint8Array || v instanceof Uint8ClampedArray || v instanceof ArrayBuffer;
  // The arguments with each {__lumarelloDeposit: id} replaced by its bytes; throws as the host
  // refuses a name it does not hold. Every deposit is dropped after an own call, as by the host.
  const claim = (value) => {
    if (value && typeof value === 'object' && !isBytes(value)) {
      const keys = Object.keys(value);
      if (keys.length === 1 && keys[0] === DEPOSIT_KEY) {
        if (!deposits.has(value[DEPOSIT_KEY])) throw 'Invalid message: the bytes named by the call are not held';
        const bytes = deposits.get(value[DEPOSIT_KEY]);
        deposits.delete(value[DEPOSIT_KEY]);
        return bytes;
      }
      if (Array.isArray(value)) return value.map(claim);
      return Object.fromEntries(keys.map((k) => [k, claim(value[k])]));
    }
    return value;
  };
  // What is recorded of a call: bytes as their length, the rest as JSON carries it.
  const record = (value) => JSON.parse(JSON.stringify(value ?? {}, (k, v) => (isBytes(v) ? { byteLength: v.byteLength } : v)));
  // The PNG the host's encoder makes of RGBA pixels, as a data URL; refused as the host refuses.
  const pngOf = ({ pixels, width, height }) => {
    if (!isBytes(pixels) || pixels.byteLength !== width * height * 4) {
      throw `pixels must hold width x height x 4 bytes`;
    }
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    canvas.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(pixels.buffer ?? pixels, pixels.byteOffset ?? 0, pixels.byteLength), width, height), 0, 0);
    return canvas.toDataURL('image/png');
  };
  const subscriptions = new Map(); // event name -> handler ids
  const responders = {};
  const host = {
    calls,
    responders,
    protected: { available: true, uploadToken: '' },
    // Default answers, as the host gives them.
    defaults: {
      'plugin:event|listen': ({ event, handler }) => {
        if (!subscriptions.has(event)) subscriptions.set(event, []);
        subscriptions.get(event).push(handler);
        return handler;
      },
      'plugin:event|unlisten': ({ event, eventId }) => {
        const ids = subscriptions.get(event) || [];
        subscriptions.set(event, ids.filter((id) => id !== eventId));
        return null;
      },
      'plugin:window|show': () => null,
      'plugin:window|hide': () => null,
      'plugin:window|maximize': () => null,
      'plugin:window|unmaximize': () => null,
      'plugin:window|unminimize': () => null,
      'plugin:window|set_focus': () => null,
      'plugin:window|set_always_on_top': () => null,
      'plugin:dialog|save': () => null,
      encode_png_from_pixels: (args) => pngOf(args),
      'plugin:opener|open_url': () => null,
      'shell:secret|store': ({ value }) => { host.protected.uploadToken = value; return null; },
      'shell:secret|remove': () => { host.protected.uploadToken = ''; return null; },
    },
    subscribers(event) {
      return (subscriptions.get(event) || []).slice();
    },
    // Sends a host event to the page's subscriptions, as the host does.
    emit(event, payload = null) {
      for (const id of host.subscribers(event)) globalThis.__lumarelloDispatch(id, { event, payload });
    },
    callsOf(cmd) {
      return calls.filter((c) => c.cmd === cmd);
    },
  };
  globalThis.__fakeHost = host;
  // The page's own address takes bytes posted ahead of a call, as the host's scheme does.
  const pageFetch = globalThis.fetch.bind(globalThis);
  globalThis.fetch = async (input, init = {}) => {
    const url = new URL(typeof input === 'string' ? input : input.url, location.href);
    if (url.origin !== location.origin || !url.pathname.startsWith('/.deposit/') || init.method !== 'POST') {
      return pageFetch(input, init);
    }
    const body = init.body instanceof ArrayBuffer ? init.body : init.body.buffer.slice(init.body.byteOffset, init.body.byteOffset + init.body.byteLength);
    const id = `deposit-${++depositCount}`;
    deposits.set(id, new Uint8Array(body));
    host.deposited = (host.deposited ?? 0) + 1;
    return new Response(id, { status: 200 });
  };
  globalThis.__lumarelloProtected = host.protected;
  globalThis.webkit = {
    messageHandlers: {
      lumarello: {
        async postMessage(message) {
          const { cmd } = message;
          let args = message.args;
          const own = !cmd.startsWith('plugin:') && !cmd.startsWith('shell:');
          if (own) {
            try {
              args = claim(args);
            } catch (error) {
              return { ok: false, error };
            } finally {
              deposits.clear();
            }
          }
          const call = { cmd, args: record(args) };
          // The picture a call with pixels stands for, as the host would write or answer it.
          if (args && isBytes(args.pixels)) {
            try {
              call.png = pngOf(args);
            } catch {
              call.png = null;
            }
          }
          calls.push(call);
          const answer = responders[cmd] || host.defaults[cmd];
          if (!answer) return { ok: false, error: `Command ${cmd} not found` };
          try {
            const value = await answer(args ?? {});
            return { ok: true, value: value === undefined ? null : value };
          } catch (error) {
            return { ok: false, error: typeof error === 'string' ? error : String(error?.message ?? error) };
          }
        },
      },
    },
  };
})();
