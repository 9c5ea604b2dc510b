// The host's memory around many page calls: its resident size before, right after and 2 s after
// 10 captures of a 3840 x 2160 screen (each reply a data URL of tens of MB) and after 8,000 small
// calls posted at once. The replies are the engine's to hold only while it copies them, so the
// host should come back near where it started.
//
// usage: node bench/reply-memory.mjs   (env: LUMARELLO_BENCH_BUILD, BENCH_APP_ENV)
import { readFileSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';
import { APP_ENV, PAINT_ROOT, PROGRAM, fmt, makeHome, paintRoot, requireFiles, row, startApp, startSession } from './common.mjs';

requireFiles(PROGRAM, PAINT_ROOT);

const CAPTURES = 10;
const SMALL_CALLS = 8000;
const TARGET_MIB = 40;

const rssMiB = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmRSS:\s+(\d+)/)[1]) / 1024;

const session = await startSession({ width: 3840, height: 2160 });
const home = makeHome();
let app;
try {
  paintRoot(session);
  app = await startApp(session, home, { env: APP_ENV });
  const pid = app.proc.pid;
  await sleep(2000);
  const measure = async (label, work) => {
    const before = rssMiB(pid);
    const answered = await work();
    const right = rssMiB(pid);
    await sleep(2000);
    const later = rssMiB(pid);
    console.log(`${label}: ${answered} answered; host RSS ${fmt(before, 1)} MiB before, ${fmt(right, 1)} right after, ${fmt(later, 1)} 2 s after`);
    row(`host RSS 2 s after ${label}`, `${fmt(later - before, 1)} MiB more`, `${fmt(before, 1)} MiB (before)`,
      `${fmt(right - before, 1)} MiB more right after`, `<= ${TARGET_MIB} MiB more`);
  };
  // One capture per script, each well within the driver's time limit for a script.
  await measure(`${CAPTURES} captures at 3840 x 2160`, async () => {
    let answered = 0;
    for (let i = 0; i < CAPTURES; i++) {
      answered += await app.page.execAsync(`
        const r = await webkit.messageHandlers.lumarello.postMessage({ cmd: 'capture_primary_screen', args: {} });
        return r.ok && r.value.length > 1000000 ? 1 : 0;`);
    }
    return answered;
  });
  await measure(`${SMALL_CALLS} small calls at once`, () => app.page.execAsync(`
    const calls = [];
    for (let i = 0; i < ${SMALL_CALLS}; i++) calls.push(webkit.messageHandlers.lumarello.postMessage({ cmd: 'plugin:window|is_visible', args: {} }));
    return (await Promise.all(calls)).filter((r) => r.ok).length;`));
} finally {
  await app?.stop();
  home.remove();
  await session.stop();
}
