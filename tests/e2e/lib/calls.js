// Page calls through the real bridge, made from the page that the web view shows.

// Calls and waits: resolves with the bridge's reply, {ok, value} or {ok: false, error}.
export function pageCall(page, cmd, args = {}) {
  return page.execAsync(`return await webkit.messageHandlers.lumarello.postMessage(${JSON.stringify({ cmd, args })});`);
}

// Starts a call that waits for the user (a dialog) and returns at once; `reply()` gives the
// bridge's reply once it has come, else undefined.
export async function startPageCall(page, cmd, args = {}) {
  const slot = `__pendingCall${Math.floor(Math.random() * 1e9)}`;
  await page.exec(`window.${slot} = undefined;
    webkit.messageHandlers.lumarello.postMessage(${JSON.stringify({ cmd, args })})
      .then((r) => { window.${slot} = r; }, (e) => { window.${slot} = { thrown: String(e) }; });`);
  return { reply: () => page.exec(`return window.${slot}`) };
}

// The reply for each call of a table, in order.
export function pageCalls(page, calls) {
  return page.execAsync(`
    const out = [];
    for (const [cmd, args] of ${JSON.stringify(calls)}) {
      try {
        out.push(await webkit.messageHandlers.lumarello.postMessage({ cmd, args }));
      } catch (e) {
        out.push({ thrown: String(e) });
      }
    }
    return out;`);
}
