// The capture's time in a Wayland session (headless sway, the screenshot portal with its wlr
// backend), as the page sees it, by the stage's road (the pixels) and the PNG command's, beside grim writing a PNG of the same output in the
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

// One page call of a capture command, timed in the page from the call to the picture in the
// page: the stage's road (the pixels, taken from the page process) or the PNG data URL's; the
// size of what arrived comes back, not the picture.
const CAPTURE = `
  const [cmd] = arguments;
  const start = performance.now();
  const pixels = cmd === 'capture_primary_screen_pixels';
  const reply = await webkit.messageHandlers.lumarello.postMessage({ cmd, args: {}, ...(pixels ? { takesBytes: true } : {}) });
  if (!reply.ok) throw new Error(reply.error);
  const got = pixels ? await __lumarelloTakeBytes(reply.value.pixels.__lumarelloBytes) : reply.value;
  const ms = performance.now() - start;
  return { ms, length: got.length };`;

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
    // The stage takes the pixels where the page process offers them, else the PNG.
    const pixelsOffered = await app.page.exec("return typeof __lumarelloTakeBytes === 'function';");
    const roads = { ...(pixelsOffered ? { capture_primary_screen_pixels: [] } : {}), capture_primary_screen: [] };
    for (const cmd of Object.keys(roads)) {
      const warm = await app.page.execAsync(CAPTURE, cmd);
      if (warm.__error) throw new Error(warm.__error);
    }
    await grimOnce(session, join(session.root, 'grim.png'));
    const grim = [];
    for (let i = 0; i < ROUNDS; i++) {
      for (const cmd of Object.keys(roads)) {
        const reply = await app.page.execAsync(CAPTURE, cmd);
        if (reply.__error) throw new Error(reply.__error);
        roads[cmd].push(reply.ms);
      }
      grim.push(await grimOnce(session, join(session.root, 'grim.png')));
    }
    const g = median(grim);
    for (const [cmd, times] of Object.entries(roads)) {
      console.log(`${cmd} ${width}x${height}: ${fmt(median(times))} ms (median of ${ROUNDS}: ${times.map((v) => fmt(v)).join(' ')})`);
    }
    console.log(`grim ${width}x${height}: ${fmt(g)} ms (median of ${ROUNDS}: ${grim.map((v) => fmt(v)).join(' ')})`);
    const o = median(roads.capture_primary_screen_pixels ?? roads.capture_primary_screen);
    if (!pixelsOffered) console.log('the page process offers no bytes here: the stage takes the PNG road');
    const png = median(roads.capture_primary_screen);
    row(`capture for the stage under Wayland ${width}x${height}, busy picture`, `${fmt(o)} ms`, `${fmt(g)} ms (grim)`, fmt(o / g, 2), '<= 1.10');
    row(`capture command (PNG data URL) under Wayland ${width}x${height}, busy picture`, `${fmt(png)} ms`, `${fmt(g)} ms (grim)`,
      fmt(png / g, 2), '-');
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
