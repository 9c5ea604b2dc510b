// How long the program's main loop stands still at most while something goes on. Another client
// on the session bus asks the program's tray item for a property, one question after another;
// the host answers on its main loop, so the longest wait for one answer bounds its longest stall.
// The questions come from a thread of their own, so that the test's own work does not delay them.
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';
import { setTimeout as sleep } from 'node:timers/promises';
import dbus from 'dbus-next';

async function ask({ busAddress, pid }) {
  const bus = dbus.sessionBus({ busAddress });
  bus.on('error', () => {});
  const question = () => bus.call(new dbus.Message({
    destination: `org.kde.StatusNotifierItem-${pid}-1`, path: '/StatusNotifierItem',
    interface: 'org.freedesktop.DBus.Properties', member: 'Get', signature: 'ss', body: ['org.kde.StatusNotifierItem', 'Status'],
  }));
  let stop = false;
  let worst = 0;
  let last;
  const report = () => parentPort.postMessage({ worst: Math.max(worst, performance.now() - last) });
  parentPort.on('message', () => { stop = true; report(); bus.disconnect(); });
  await question();
  parentPort.postMessage({ ready: true });
  last = performance.now();
  while (!stop) {
    await question();
    const now = performance.now();
    worst = Math.max(worst, now - last);
    last = now;
  }
}

if (!isMainThread) ask(workerData);

// Runs `run` and answers the longest wait in milliseconds (a question still unanswered at the
// end counts too). A host that stands still for good answers nothing, so the wait has an end of
// its own: 60 s, after which this throws.
export async function longestHostWait(session, app, run) {
  const worker = new Worker(new URL(import.meta.url), { workerData: { busAddress: session.env.DBUS_SESSION_BUS_ADDRESS, pid: app.proc.pid } });
  const next = () => new Promise((resolve, reject) => { worker.once('message', resolve); worker.once('error', reject); });
  try {
    await next();
    const done = next();
    try {
      await Promise.race([run(), sleep(60000).then(() => { throw new Error('no answer within 60 s'); })]);
    } finally {
      worker.postMessage('stop');
    }
    return (await done).worst;
  } finally {
    await worker.terminate();
  }
}
