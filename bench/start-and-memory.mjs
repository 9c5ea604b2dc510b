// Start to content settled on screen, and proportional memory, of the program against a bare GTK
// window with a WebKitGTK view of an empty page and the program's own engine settings
// (bench/bare_webview.cpp), and, as a second anchor for memory, Flameshot idle in the tray
// (Debian's package, a peer used only as a yardstick). Each start gets a fresh Xvfb
// + openbox session (with an unlocked keyring on a private bus, as a desktop has) and a fresh
// home; both programs are spawned the same way, and the kinds take turns.
//
// Start: from the spawn to the window's content settled on the screen: a grid of screen points
// over where the window opens (bench/screen_watch.cpp polls the root window) last changed, and
// then held still for 1.5 s.
// Memory: PSS from /proc/<pid>/smaps_rollup, summed over the process and all its descendants
// (the engine's web and network processes), once it has settled. PSS shares libraries among all
// processes mapping them, so what else runs on the machine moves both figures; the private
// (unshared) memory is printed beside it for that reason. The program is also measured started
// with --start-hidden, as the log-in entry starts it, and started hidden on a 3840 x 2160 screen
// showing the desktop picture after one capture made the way a user makes it (PrintScreen, the
// stage on screen, Escape, the window closed back to the tray).
//
// usage: node bench/start-and-memory.mjs   (env: LUMARELLO_BENCH_BUILD, BENCH_ROUNDS, BENCH_APP_ENV)
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  APP_ENV, BARE_WEBVIEW, PAINT_ROOT, PROGRAM, ROUNDS, SCREEN_WATCH, fmt, makeHome, median, nowMs, paintRoot, processTree,
  requireFiles, row, settledPss, startSession, stopProcess, waitFor, waitMapped, watchPoints, watchScreen,
} from './common.mjs';

requireFiles(PROGRAM, BARE_WEBVIEW, PAINT_ROOT, SCREEN_WATCH);

const SCREEN = { width: 1280, height: 900 };
const CAPTURE_SCREEN = { width: 3840, height: 2160 };
// Where the 1180 x 760 window opens on the 1280 x 900 screen, wherever the window manager puts it.
const CONTENT_POINTS = [];
for (let i = 0; i < 5; i++) {
  for (let j = 0; j < 5; j++) CONTENT_POINTS.push({ x: 180 + i * 230, y: 170 + j * 140 });
}

const kinds = {
  program: { binary: PROGRAM, args: [], name: '^Lumarello$', env: { LUMARELLO_AUTOMATION: '0', ...APP_ENV } },
  bare: { binary: BARE_WEBVIEW, args: ['--title', 'bare-webview'], name: '^bare-webview$', env: {} },
  hidden: { binary: PROGRAM, args: ['--start-hidden'], name: null, env: { LUMARELLO_AUTOMATION: '0', ...APP_ENV } },
  flameshot: { binary: 'flameshot', args: [], name: null, env: {}, ready: 'org.flameshot.Flameshot' },
  captured: { binary: PROGRAM, args: ['--start-hidden'], name: null, env: { LUMARELLO_AUTOMATION: '0', ...APP_ENV }, capture: true },
};

// The main window's X id while it is mapped, or null.
function shownWindow(session, pid) {
  let ids = [];
  try {
    ids = session.x('xdotool', ['search', '--onlyvisible', '--pid', String(pid), '--name', '^Lumarello$']).trim().split('\n').filter(Boolean);
  } catch {
    return null;
  }
  return ids.find((id) => {
    const m = session.x('xdotool', ['getwindowgeometry', id]).match(/Geometry: (\d+)x(\d+)/);
    return m && Number(m[1]) >= 200 && Number(m[2]) >= 200;
  }) ?? null;
}

// One capture as a user makes it, by X input only: PrintScreen, the stage on the screen, Escape,
// and the window closed (it goes back to the tray).
async function captureOnce(session, pid) {
  // Not the middle one: this is no timing, and the first-run panel may stand there.
  const points = watchPoints(CAPTURE_SCREEN.width, CAPTURE_SCREEN.height).filter((_, i) => i !== 4);
  const stage = await watchScreen(session, points);
  session.x('xdotool', ['key', 'Print']);
  await stage.seen;
  const id = await waitFor(() => shownWindow(session, pid), { what: 'the window with the stage' });
  const plain = await watchScreen(session, points, { look: 'plain', timeout: 60000 });
  // A key sent to a window is a synthetic event, which the toolkit ignores: the Escape is typed
  // into the focused window, as a person types it.
  session.x('xdotool', ['windowfocus', '--sync', id]);
  session.x('xdotool', ['key', 'Escape']);
  await sleep(500);
  session.x('wmctrl', ['-i', '-c', id]);
  await waitFor(() => !shownWindow(session, pid), { what: 'the window back in the tray' });
  await plain.seen;
}

// Flameshot's settings for an idle daemon: no update check and no greeting.
function flameshotHome(home) {
  const folder = join(home.env.XDG_CONFIG_HOME, 'flameshot');
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, 'flameshot.ini'), '[General]\ncheckForUpdates=false\nshowStartupLaunchMessage=false\n' +
    'showDesktopNotification=false\nstartupLaunch=false\n');
}

function ownsBusName(env, name) {
  const r = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.ListNames'], { env, encoding: 'utf8' });
  return r.status === 0 && r.stdout.includes(`"${name}"`);
}

function privateKib(pid) {
  let sum = 0;
  for (const p of processTree(pid)) {
    try {
      const text = readFileSync(`/proc/${p}/smaps_rollup`, 'utf8');
      for (const m of text.matchAll(/^Private_(?:Clean|Dirty):\s+(\d+) kB/gm)) sum += Number(m[1]);
    } catch {
      // The process is gone.
    }
  }
  return sum;
}

// Where a process's memory lies: its PSS summed by mapping (a file, a memory file, the heap, or
// anonymous memory, which holds the engine's own heaps), largest first, as text.
function mappingsOf(pid, count = 4) {
  let text;
  try {
    text = readFileSync(`/proc/${pid}/smaps`, 'utf8');
  } catch {
    return '(gone)';
  }
  const sums = new Map();
  let name = null;
  for (const line of text.split('\n')) {
    const head = line.match(/^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$/);
    if (head) {
      name = head[1].replace(/^\/memfd:(\S+).*/, 'memfd:$1').replace(/^.*\//, '') || 'anonymous';
      continue;
    }
    const pss = line.match(/^Pss:\s+(\d+) kB/);
    if (pss && name) sums.set(name, (sums.get(name) ?? 0) + Number(pss[1]));
  }
  return [...sums].sort((a, b) => b[1] - a[1]).slice(0, count)
    .map(([n, kib]) => `${n} ${fmt(kib / 1024, 1)}`).join(', ');
}

const IDLE_PSS_WAIT_MS = 15000;

function hasWebProcess(pid) {
  return processTree(pid).some((p) => {
    try {
      return readFileSync(`/proc/${p}/comm`, 'utf8').startsWith('WebKitWebProces');
    } catch {
      return false;
    }
  });
}

async function oneStart(kind) {
  const kindSetup = kinds[kind];
  const session = await startSession({ ...(kindSetup.capture ? CAPTURE_SCREEN : SCREEN), keyring: true, tray: true });
  const home = makeHome();
  if (kind === 'flameshot') flameshotHome(home);
  let proc;
  try {
    const env = { ...session.env, ...home.env, ...kindSetup.env };
    if (kindSetup.capture) paintRoot(session);
    const content = kindSetup.name ? await watchScreen(session, CONTENT_POINTS, { look: 'settled', settleMs: 1500 }) : null;
    const spawned = nowMs();
    proc = spawn(kindSetup.binary, kindSetup.args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (d) => { stderr += d; });
    const failed = new Promise((_, reject) => proc.once('exit', (code, signal) =>
      reject(new Error(`${kind} exited early (${code ?? signal}): ${stderr.trim()}`))));
    let startMs = NaN;
    let mappedMs = NaN;
    if (kindSetup.name) {
      const mapped = await Promise.race([waitMapped(session, proc.pid, kindSetup.name), failed]);
      mappedMs = mapped.at - spawned;
      startMs = (await Promise.race([content.seen, failed])).at - spawned;
    } else if (kindSetup.ready) {
      await Promise.race([waitFor(() => ownsBusName(env, kindSetup.ready), { timeout: 120000, what: kindSetup.ready }), failed]);
    } else {
      // Hidden: nothing is mapped; memory counts once the page's web process is there.
      await Promise.race([waitFor(() => hasWebProcess(proc.pid), { timeout: 120000, what: 'the web process' }), failed]);
      if (kindSetup.capture) {
        await Promise.race([settledPss(proc.pid), failed]);
        await Promise.race([captureOnce(session, proc.pid), failed]);
      }
    }
    // Memory is what a program holds while it sits idle, for minutes or hours: every kind is
    // sampled only after 15 s, past the engine's and the program's own releases a few seconds
    // after a window is hidden, so that a passing moment is not taken for what it keeps.
    const memory = await Promise.race([settledPss(proc.pid, { minWait: IDLE_PSS_WAIT_MS }), failed]);
    const where = processTree(proc.pid).map((p) => `${readFileSync(`/proc/${p}/comm`, 'utf8').trim()}: ${mappingsOf(p)}`);
    return { startMs, mappedMs, memory, privateKib: privateKib(proc.pid), where };
  } finally {
    if (proc) await stopProcess(proc);
    await session.stop();
    home.remove();
  }
}

const results = { program: [], bare: [], hidden: [], flameshot: [], captured: [] };
const order = Object.keys(kinds);
// Rotate the order, so that no kind always meets another's leftovers.
const turns = order.map((_, i) => [...order.slice(i), ...order.slice(0, i)]);
for (let round = 0; round < ROUNDS; round++) {
  // Rotate the order, so that no kind always meets another's leftovers.
  for (const kind of turns[round % turns.length]) {
    const r = await oneStart(kind);
    results[kind].push(r);
    const start = Number.isFinite(r.startMs) ? `content settled on screen after ${fmt(r.startMs)} ms (window mapped at ${fmt(r.mappedMs)} ms)`
      : kind === 'captured' ? 'in the tray after one capture' : 'in the tray, no window';
    console.log(`round ${round + 1} ${kind.padEnd(9)} ${start}, idle PSS ${fmt(r.memory.kib / 1024, 1)} MiB, ` +
      `private ${fmt(r.privateKib / 1024, 1)} MiB${r.memory.settled ? '' : ' (not settled within 40 s)'}`);
  }
}

for (const kind of Object.keys(kinds)) {
  const last = results[kind].at(-1).memory;
  console.log(`${kind} processes (last round): ` +
    last.parts.map((p) => `${p.name}[${p.pid}] ${fmt(p.kib / 1024, 1)} MiB`).join(', '));
  console.log(`  largest mappings by PSS (MiB): ${results[kind].at(-1).where.join('; ')}`);
}

const mid = (kind, pick) => median(results[kind].map(pick));
const startProgram = mid('program', (r) => r.startMs);
const startBare = mid('bare', (r) => r.startMs);
const pss = (kind) => mid(kind, (r) => r.memory.kib) / 1024;
const priv = (kind) => mid(kind, (r) => r.privateKib) / 1024;

console.log(`start to content settled on screen, median of ${ROUNDS}: program ${fmt(startProgram)} ms, bare window ${fmt(startBare)} ms`);
console.log(`start to window mapped, median of ${ROUNDS}: program ${fmt(mid('program', (r) => r.mappedMs))} ms, ` +
  `bare window ${fmt(mid('bare', (r) => r.mappedMs))} ms`);
console.log(`idle PSS, median of ${ROUNDS}: program ${fmt(pss('program'), 1)} MiB, started hidden ${fmt(pss('hidden'), 1)} MiB, ` +
  `bare window ${fmt(pss('bare'), 1)} MiB, flameshot in the tray ${fmt(pss('flameshot'), 1)} MiB, ` +
  `started hidden after one 4K capture ${fmt(pss('captured'), 1)} MiB`);
console.log(`idle private memory, median of ${ROUNDS}: program ${fmt(priv('program'), 1)} MiB, started hidden ` +
  `${fmt(priv('hidden'), 1)} MiB, bare window ${fmt(priv('bare'), 1)} MiB (ratio ${fmt(priv('program') / priv('bare'), 2)})`);

row('start to content settled on screen', `${fmt(startProgram)} ms`, `${fmt(startBare)} ms (bare window)`, fmt(startProgram / startBare, 2), '<= 1.15');
row('PSS after one 4K capture, back in the tray', `${fmt(pss('captured'), 1)} MiB`, `${fmt(pss('bare'), 1)} MiB (bare window)`,
  fmt(pss('captured') / pss('bare'), 2), '<= 1.50');
row('PSS after one 4K capture, against Flameshot', `${fmt(pss('captured'), 1)} MiB`, `${fmt(pss('flameshot'), 1)} MiB (flameshot in the tray)`,
  fmt(pss('captured') / pss('flameshot'), 2), '-');
row('idle PSS, all processes', `${fmt(pss('program'), 1)} MiB`, `${fmt(pss('bare'), 1)} MiB (bare window)`,
  fmt(pss('program') / pss('bare'), 2), '-');
row('idle PSS, started hidden', `${fmt(pss('hidden'), 1)} MiB`, `${fmt(pss('bare'), 1)} MiB (bare window)`,
  fmt(pss('hidden') / pss('bare'), 2), '-');
row('idle PSS, all processes, against Flameshot', `${fmt(pss('program'), 1)} MiB`, `${fmt(pss('flameshot'), 1)} MiB (flameshot in the tray)`,
  fmt(pss('program') / pss('flameshot'), 2), '-');
row('idle PSS, started hidden, against Flameshot', `${fmt(pss('hidden'), 1)} MiB`, `${fmt(pss('flameshot'), 1)} MiB (flameshot in the tray)`,
  fmt(pss('hidden') / pss('flameshot'), 2), '-');
