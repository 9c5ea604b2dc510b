// Start to window shown, and idle proportional memory, of the program against a bare GTK window
// with a WebKitGTK view of an empty page (bench/bare_webview.cpp). Each start gets a fresh Xvfb
// + openbox session (with an unlocked keyring on a private bus, as a desktop has) and a fresh
// home; both programs are spawned the same way, and the two kinds take turns.
//
// Start: from the spawn to the main window being mapped (viewable).
// Memory: PSS from /proc/<pid>/smaps_rollup, summed over the process and all its descendants
// (the engine's web and network processes), once it has settled after the window appeared.
//
// usage: node bench/start-and-memory.mjs   (env: LUMARELLO_BENCH_BUILD, BENCH_ROUNDS)
import { spawn } from 'node:child_process';
import {
  BARE_WEBVIEW, PROGRAM, ROUNDS, fmt, makeHome, median, nowMs, requireFiles, row, settledPss, startSession,
  stopProcess, waitMapped,
} from './common.mjs';

requireFiles(PROGRAM, BARE_WEBVIEW);

const kinds = {
  program: { binary: PROGRAM, args: [], name: '^Lumarello$', env: { LUMARELLO_AUTOMATION: '0' } },
  bare: { binary: BARE_WEBVIEW, args: ['--title', 'bare-webview'], name: '^bare-webview$', env: {} },
};

async function oneStart(kind) {
  const spec = kinds[kind];
  const session = await startSession({ keyring: true });
  const home = makeHome();
  let proc;
  try {
    const env = { ...session.env, ...home.env, ...spec.env };
    const spawned = nowMs();
    proc = spawn(spec.binary, spec.args, { env, stdio: ['ignore', 'ignore', 'pipe'] });
    let stderr = '';
    proc.stderr.on('data', (d) => { stderr += d; });
    const failed = new Promise((_, reject) => proc.once('exit', (code, signal) =>
      reject(new Error(`${kind} exited early (${code ?? signal}): ${stderr.trim()}`))));
    const mapped = await Promise.race([waitMapped(session, proc.pid, spec.name), failed]);
    const startMs = mapped.at - spawned;
    const memory = await Promise.race([settledPss(proc.pid), failed]);
    return { startMs, memory };
  } finally {
    if (proc) await stopProcess(proc);
    await session.stop();
    home.remove();
  }
}

const results = { program: [], bare: [] };
for (let round = 0; round < ROUNDS; round++) {
  // Alternate the order, so that neither kind always meets the other's leftovers.
  const order = round % 2 ? ['bare', 'program'] : ['program', 'bare'];
  for (const kind of order) {
    const r = await oneStart(kind);
    results[kind].push(r);
    console.log(`round ${round + 1} ${kind.padEnd(7)} window after ${fmt(r.startMs)} ms, ` +
      `idle PSS ${fmt(r.memory.kib / 1024, 1)} MiB${r.memory.settled ? '' : ' (not settled within 40 s)'}`);
  }
}

for (const kind of ['program', 'bare']) {
  const last = results[kind].at(-1).memory;
  console.log(`${kind} processes (last round): ` +
    last.parts.map((p) => `${p.name}[${p.pid}] ${fmt(p.kib / 1024, 1)} MiB`).join(', '));
}

const startProgram = median(results.program.map((r) => r.startMs));
const startBare = median(results.bare.map((r) => r.startMs));
const pssProgram = median(results.program.map((r) => r.memory.kib)) / 1024;
const pssBare = median(results.bare.map((r) => r.memory.kib)) / 1024;

console.log(`start to window, median of ${ROUNDS}: program ${fmt(startProgram)} ms, bare window ${fmt(startBare)} ms`);
console.log(`idle PSS, median of ${ROUNDS}: program ${fmt(pssProgram, 1)} MiB, bare window ${fmt(pssBare, 1)} MiB`);

row('start to window shown', `${fmt(startProgram)} ms`, `${fmt(startBare)} ms (bare window)`, fmt(startProgram / startBare, 2), '<= 1.30');
row('idle PSS, all processes', `${fmt(pssProgram, 1)} MiB`, `${fmt(pssBare, 1)} MiB (bare window)`, fmt(pssProgram / pssBare, 2), '<= 0.80');
