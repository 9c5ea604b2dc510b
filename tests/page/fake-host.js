// Injected before the page's scripts: stands in for the host's side of the bridge. It records
// every call and answers like the host; tests change answers through window.__fakeHost.
(() => {
  const calls = [];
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
  globalThis.__lumarelloProtected = host.protected;
  globalThis.webkit = {
    messageHandlers: {
      lumarello: {
        async postMessage(message) {
          const { cmd, args } = message;
          calls.push({ cmd, args: JSON.parse(JSON.stringify(args ?? {})) });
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
