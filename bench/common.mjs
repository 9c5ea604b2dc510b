// Shared pieces of the whole-program benchmarks: paths, timing, process memory and the result
// rows that bench/run gathers into its table. Sessions and program starts come from the
// end-to-end harness, so the benchmarks drive the program exactly as its tests do.
import { execFile, execFileSync, spawn } from 'node:child_process';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { setTimeout as sleep } from 'node:timers/promises';

export { startSession, makeHome, waitFor } from '../tests/e2e/lib/x11.js';
export { startApp } from '../tests/e2e/lib/app.js';

const execFileAsync = promisify(execFile);
const here = dirname(fileURLToPath(import.meta.url));

export const ROOT = resolve(here, '..');
export const BUILD = resolve(process.env.LUMARELLO_BENCH_BUILD || join(ROOT, 'build'));
export const PROGRAM = process.env.LUMARELLO_BINARY || join(BUILD, 'host/lumarello');
export const BARE_WEBVIEW = join(BUILD, 'bench/lumarello_bare_webview');
export const PAINT_ROOT = join(BUILD, 'bench/lumarello_paint_root');
export const SCREEN_WATCH = join(BUILD, 'bench/lumarello_screen_watch');
export const ROUNDS = Math.max(1, Number(process.env.BENCH_ROUNDS || 5));
// Extra environment for the program only (a JSON object), to try an engine setting without a
// rebuild, e.g. BENCH_APP_ENV='{"WEBKIT_DISABLE_COMPOSITING_MODE":"1"}'.
export const APP_ENV = JSON.parse(process.env.BENCH_APP_ENV || '{}');

export function requireFiles(...paths) {
  const missing = paths.filter((p) => !existsSync(p));
  if (missing.length) {
    console.error(`missing (build them first, or run bench/run): ${missing.join(', ')}`);
    process.exit(2);
  }
}

// Wall-clock milliseconds with sub-millisecond resolution, comparable with the page's
// performance.timeOrigin + performance.now() on the same machine.
export function nowMs() {
  return performance.timeOrigin + performance.now();
}

export function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const n = sorted.length;
  if (n === 0) return NaN;
  return n % 2 ? sorted[(n - 1) / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

export function fmt(value, digits = 0) {
  return Number.isFinite(value) ? value.toFixed(digits) : 'n/a';
}

// One line of bench/run's table: name, measured value, anchor measured in the same run, ratio,
// target ("<= N" on the ratio; bench/run says met or not met). Everything else a script prints
// is detail for the reader.
export function row(name, value, anchor, ratio, target) {
  console.log(['@row', name, value, anchor, ratio, target].join('\t'));
}

// The program's desktop picture as the session's root window background, so that captures meet
// a screen with real content rather than a flat colour, in every round.
export function paintRoot(session) {
  execFileSync(PAINT_ROOT, [], { env: session.env, stdio: 'inherit' });
}

// Where the desktop picture is its smooth background (bench/frames.hpp: away from its three
// windows and its photo-like corner) and away from the stage's help box at the top: nine points
// spread over the screen, as fractions of its width and height. A stage that shows the picture
// scaled a little (the window's frame takes some rows) still shows these points' colours.
const NINE = [[0.02, 0.05], [0.53, 0.08], [0.97, 0.05], [0.02, 0.53], [0.53, 0.53], [0.97, 0.6],
  [0.02, 0.97], [0.53, 0.97], [0.6, 0.97]];

// The nine watch points of a width x height screen, {x, y}.
export function watchPoints(width, height) {
  return NINE.map(([fx, fy]) => ({ x: Math.floor(width * fx), y: Math.floor(height * fy) }));
}

// Starts watching points of the screen (bench/screen_watch.cpp) until all of them show the
// desktop picture as shown by an overlay that dims it ('dimmed') or as shown whole ('plain'), or
// until they have stopped changing ('settled'). A point {x, y} expects the picture's own pixel
// there; {x, y, dx, dy} expects the picture's pixel (dx, dy) (an editor shows it scaled).
// Resolves, once the watcher has looked the first time, with {seen}: a promise of the wall-clock
// time (nowMs) the screen first showed it (for 'settled': when the points last changed),
// rejected on a timeout.
export function watchScreen(session, points, { look = 'dimmed', timeout = 120000, settleMs } = {}) {
  const list = (Array.isArray(points) ? points : [points])
    .map((p) => [p.x, p.y, ...(p.dx === undefined ? [] : [p.dx, p.dy])].map(Math.round).join(','));
  const env = settleMs ? { ...session.env, LUMARELLO_SETTLE_MS: String(settleMs) } : session.env;
  const proc = spawn(SCREEN_WATCH, [look, String(timeout), ...list], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  proc.stderr.on('data', (d) => { err += d; });
  return new Promise((resolveReady, rejectReady) => {
    let resolveSeen;
    let rejectSeen;
    const seen = new Promise((res, rej) => { resolveSeen = res; rejectSeen = rej; });
    seen.catch(() => {});
    proc.stdout.on('data', (d) => {
      out += d;
      if (/^ready /m.test(out)) resolveReady({ seen, first: out.match(/^ready (.*)$/m)[1], stop: () => proc.kill() });
      const m = out.match(/^seen ([\d.]+) (.*)$/m);
      if (m) resolveSeen({ at: Number(m[1]), pixel: m[2] });
    });
    proc.once('exit', (code) => {
      const why = new Error(`screen watch (${look}) at ${list.join(' ')} ended (${code}): ${out.trim()} ${err.trim()}`);
      rejectReady(why);
      rejectSeen(why);
    });
  });
}

// Polls until a window of the process whose name matches is mapped (viewable) and at least
// 200 x 200 (the program's tray icon carries the same name); returns the time it was first seen.
// xdotool's own --sync waits half a second between looks, too coarse to time a start, so this
// looks itself, every few milliseconds, with the same query.
export async function waitMapped(session, pid, name, { timeout = 120000, interval = 10 } = {}) {
  const end = Date.now() + timeout;
  for (;;) {
    let ids = [];
    try {
      const { stdout } = await execFileAsync('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', name], { env: session.env });
      ids = stdout.trim().split('\n').filter(Boolean);
    } catch {
      // No match yet: xdotool exits with 1.
    }
    const seen = nowMs();
    for (const id of ids) {
      try {
        const { stdout } = await execFileAsync('xdotool', ['getwindowgeometry', id], { env: session.env });
        const m = stdout.match(/Geometry: (\d+)x(\d+)/);
        if (m && Number(m[1]) >= 200 && Number(m[2]) >= 200) return { id, at: seen };
      } catch {
        // The window went away between the two queries.
      }
    }
    if (Date.now() > end) throw new Error(`no visible window "${name}" of process ${pid} after ${timeout} ms`);
    await sleep(interval);
  }
}

function parentOf(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    // The command name may hold spaces and parentheses; the fields after it are plain.
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

// The process and all its descendants (the web engine's web and network processes among them).
export function processTree(pid) {
  const children = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const parent = parentOf(entry);
    if (parent === null) continue;
    if (!children.has(parent)) children.set(parent, []);
    children.get(parent).push(Number(entry));
  }
  const all = [];
  const queue = [pid];
  while (queue.length) {
    const p = queue.shift();
    all.push(p);
    queue.push(...(children.get(p) || []));
  }
  return all;
}

function pssKib(pid) {
  try {
    const m = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

function commandName(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

// Proportional set size of the whole process tree, in KiB, with the share of each process.
export function treePss(pid) {
  const parts = processTree(pid).map((p) => ({ pid: p, name: commandName(p), kib: pssKib(p) }));
  return { kib: parts.reduce((sum, p) => sum + p.kib, 0), parts };
}

// Samples the tree's PSS once a second until three samples in a row lie within 2 % of each
// other (after at least minWait ms), or maxWait ms have passed; returns the last sample.
export async function settledPss(pid, { minWait = 4000, maxWait = 40000 } = {}) {
  const start = Date.now();
  const recent = [];
  for (;;) {
    await sleep(1000);
    const sample = treePss(pid);
    recent.push(sample);
    if (recent.length > 3) recent.shift();
    const elapsed = Date.now() - start;
    if (elapsed >= minWait && recent.length === 3) {
      const values = recent.map((s) => s.kib);
      const lo = Math.min(...values);
      const hi = Math.max(...values);
      if (lo > 0 && (hi - lo) / lo < 0.02) return { ...sample, settled: true };
    }
    if (elapsed >= maxWait) return { ...sample, settled: false };
  }
}

// Ends a process started here and waits for it, escalating to SIGKILL.
export async function stopProcess(proc, grace = 3000) {
  if (proc.exitCode !== null || proc.signalCode !== null) return;
  const exited = new Promise((r) => proc.once('exit', r));
  proc.kill('SIGTERM');
  await Promise.race([exited, sleep(grace)]);
  if (proc.exitCode === null && proc.signalCode === null) {
    proc.kill('SIGKILL');
    await Promise.race([exited, sleep(grace)]);
  }
}

// Closes the first-run panel, which would otherwise sit over the selection stage.
export async function dismissFirstRun(page) {
  await page.exec(`const b = document.getElementById('firstRunBackdrop');
    if (b && !b.hidden) document.getElementById('firstRunSkipBtn')?.click();
    return true;`);
}

// The page's clock (performance.timeOrigin + performance.now()) minus this process's, taken
// from the quickest of a few WebDriver round trips; err is half that round trip.
export async function pageClockOffset(page, tries = 5) {
  let best = null;
  for (let i = 0; i < tries; i++) {
    const before = nowMs();
    const inPage = await page.exec('return performance.timeOrigin + performance.now();');
    const after = nowMs();
    const rtt = after - before;
    if (!best || rtt < best.rtt) best = { rtt, offset: inPage - (before + after) / 2 };
  }
  return { offset: best.offset, err: best.rtt / 2 };
}

// What is known about a program started with startApp that may have died: its exit, and the
// end of its standard error.
export async function programState(app) {
  const exit = await Promise.race([app.exited, new Promise((r) => setTimeout(() => r(null), 200))]);
  const stderr = app.stderr().trim().split('\n').slice(-5).join(' | ');
  return `${exit ? `program ended (code ${exit.code}, signal ${exit.signal})` : 'program still running'}; ` +
    `its standard error: ${stderr || '(empty)'}`;
}
