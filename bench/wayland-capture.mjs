// The capture command's reply time in a Wayland session (headless sway, the screenshot portal
// with its wlr backend), as the page sees it, beside grim writing a PNG of the same output in the
// same session, at 1920 x 1080 and 3840 x 2160, with the benchmarks' busy desktop picture as the
// output's background (bench/frames.hpp), so both meet a screen with real content. It reports; it
// never fails on the numbers.
// The session runs as the test user of the e2e-wayland suite, so this needs root.
import { execFile, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { PAINT_ROOT, ROUNDS, fmt, median, nowMs, requireFiles, row } from './common.mjs';
import { startWaylandSession, isRoot } from '../tests/e2e-wayland/lib/session.js';
import { startApp } from '../tests/e2e-wayland/lib/app.js';
import { waitForStatus } from '../tests/e2e/lib/road.js';

const execFileAsync = promisify(execFile);
const SIZES = [[1920, 1080], [3840, 2160]];

// One page call of the command, timed in the page from the call to its reply; the reply's
// length comes back, not the picture.
const CAPTURE = `
  const start = performance.now();
  const reply = await webkit.messageHandlers.lumarello.postMessage({ cmd: 'capture_primary_screen', args: {} });
  const ms = performance.now() - start;
  if (!reply.ok) throw new Error(reply.error);
  return { ms, length: reply.value.length };`;

async function grimOnce(session, path) {
  const start = nowMs();
  await execFileAsync('grim', [path], { env: session.env, uid: session.user.uid, gid: session.user.gid });
  return nowMs() - start;
}

// The desktop picture's RGBA bytes at that size.
function busyPicture(width, height) {
  const folder = mkdtempSync(join(tmpdir(), 'lumarello-bench-picture-'));
  try {
    const path = join(folder, 'desktop.rgba');
    execFileSync(PAINT_ROOT, ['--rgba', String(width), String(height), path]);
    return readFileSync(path);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
}

async function measure(width, height) {
  const session = await startWaylandSession({ width, height, pictureData: busyPicture(width, height) });
  let app;
  try {
    app = await startApp(session);
    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Local mode');
    const warm = await app.page.execAsync(CAPTURE);
    if (warm.__error) throw new Error(warm.__error);
    await grimOnce(session, join(session.root, 'grim.png'));
    const ours = [];
    const grim = [];
    for (let i = 0; i < ROUNDS; i++) {
      const reply = await app.page.execAsync(CAPTURE);
      if (reply.__error) throw new Error(reply.__error);
      ours.push(reply.ms);
      grim.push(await grimOnce(session, join(session.root, 'grim.png')));
    }
    const [o, g] = [median(ours), median(grim)];
    console.log(`capture command ${width}x${height}: ${fmt(o)} ms (median of ${ROUNDS}: ${ours.map((v) => fmt(v)).join(' ')}), reply ${warm.length} characters`);
    console.log(`grim ${width}x${height}: ${fmt(g)} ms (median of ${ROUNDS}: ${grim.map((v) => fmt(v)).join(' ')})`);
    row(`capture command under Wayland ${width}x${height}, busy picture`, `${fmt(o)} ms`, `${fmt(g)} ms (grim)`, fmt(o / g, 2), '<= 1.10');
  } finally {
    await app?.stop();
    await session.stop();
  }
}

requireFiles(PAINT_ROOT);
if (!isRoot()) {
  console.log('skipped: the Wayland session runs as a test user, which needs root');
  row('capture command under Wayland', 'skipped (needs root)', '-', '-', '-');
} else {
  for (const [width, height] of SIZES) await measure(width, height);
}
