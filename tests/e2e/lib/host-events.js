// Test-side observation of host events in the real page: subscribes with a handler id of the
// test's own and answers the bridge's look-up of that id with a counter.
export async function countHostEvents(page, event, handlerId = 900001) {
  await page.execAsync(`
    const id = ${handlerId};
    window.__hostEventCounts = window.__hostEventCounts || {};
    window.__hostEventCounts[id] = 0;
    const originalGet = Map.prototype.get;
    Map.prototype.get = function (key) {
      if (key === id) return () => { window.__hostEventCounts[id] += 1; };
      return originalGet.call(this, key);
    };
    const reply = await webkit.messageHandlers.lumarello.postMessage({
      cmd: 'plugin:event|listen', args: { event: ${JSON.stringify(event)}, target: { kind: 'Any' }, handler: id } });
    if (!reply.ok) throw new Error(reply.error);
    return true;`);
  return {
    count: () => page.exec(`return window.__hostEventCounts[${handlerId}]`),
  };
}
