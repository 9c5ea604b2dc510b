// Test-side observation of host events in the real page: subscribes with a handler id of the
// test's own and answers the bridge's look-up of that id with a recorder.
export async function recordHostEvents(page, event, handlerId = 900101) {
  await page.execAsync(`
    const id = ${handlerId};
    window.__hostEventLog = window.__hostEventLog || {};
    window.__hostEventLog[id] = [];
    const originalGet = Map.prototype.get;
    Map.prototype.get = function (key) {
      if (key === id) return (event) => { window.__hostEventLog[id].push(event); };
      return originalGet.call(this, key);
    };
    const reply = await webkit.messageHandlers.lumarello.postMessage({
      cmd: 'plugin:event|listen', args: { event: ${JSON.stringify(event)}, target: { kind: 'Any' }, handler: id } });
    if (!reply.ok) throw new Error(reply.error);
    return true;`);
  return {
    events: () => page.exec(`return window.__hostEventLog[${handlerId}]`),
    clear: () => page.exec(`window.__hostEventLog[${handlerId}] = []`),
  };
}

// The number of times the event has reached the page since the subscription.
export async function countHostEvents(page, event, handlerId = 900001) {
  const recorder = await recordHostEvents(page, event, handlerId);
  return {
    count: async () => (await recorder.events()).length,
  };
}
