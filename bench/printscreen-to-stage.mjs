// PrintScreen to the selection stage on the screen, at 1920 x 1080 and 3840 x 2160, against
// `flameshot gui` to its overlay on the screen (Debian's flameshot, its tray daemon started first,
// update check off), on the same Xvfb screen showing the same desktop picture, in the same run.
// Both times end when the screen itself shows the dimmed desktop picture at one point
// (bench/screen_watch.cpp polls the root window's pixel), as a person would see it.
//
// The program's time is from the real key through xdotool (the host's global hotkey) to that
// pixel; the page's two fixed waits (hide 450 ms, show 150 ms) are part of it, and the goal
// compares the time less those 600 ms with Flameshot's whole time. The page's own marks (the stage
// shown, its next animation frame) are printed beside it, to show where the time goes.
//
// usage: node bench/printscreen-to-stage.mjs [WIDTHxHEIGHT ...]
//        (default 1920x1080 3840x2160; env: LUMARELLO_BENCH_BUILD, BENCH_ROUNDS, BENCH_APP_ENV)
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  APP_ENV, PAINT_ROOT, PROGRAM, SCREEN_WATCH, programState, ROUNDS, dismissFirstRun, fmt, makeHome, median, nowMs,
  pageClockOffset, paintRoot, requireFiles, row, startApp, startSession, stopProcess, waitFor, watchPoint, watchScreen,
} from './common.mjs';

requireFiles(PROGRAM, PAINT_ROOT, SCREEN_WATCH);

const FIXED_WAITS_MS = 600;

const sizes = (process.argv.slice(2).length ? process.argv.slice(2) : ['1920x1080', '3840x2160']).map((s) => {
  const m = s.match(/^(\d+)x(\d+)$/);
  if (!m) throw new Error(`not a size: ${s}`);
  return { width: Number(m[1]), height: Number(m[2]) };
});

// Besides the stage's marks, every bridge call the page makes is timed (command, start, end), so
// the details show where the time goes.
const ARM_OBSERVER = `
  window.__benchStage = null;
  window.__benchCalls = [];
  const handler = window.webkit.messageHandlers.lumarello;
  if (!handler.__benchTimed) {
    const post = handler.postMessage.bind(handler);
    handler.postMessage = async (message) => {
      const entry = [message.cmd, performance.timeOrigin + performance.now(), 0];
      window.__benchCalls.push(entry);
      try { return await post(message); } finally { entry[2] = performance.timeOrigin + performance.now(); }
    };
    handler.__benchTimed = true;
  }
  const stage = document.getElementById('selectionStage');
  const observer = new MutationObserver(() => {
    if (stage.hidden) return;
    observer.disconnect();
    const shown = performance.timeOrigin + performance.now();
    requestAnimationFrame(() => { window.__benchStage = { shown, frame: performance.timeOrigin + performance.now(), stage: innerWidth + "x" + innerHeight }; });
  });
  observer.observe(stage, { attributes: true, attributeFilter: ['hidden'] });
  return stage.hidden;`;

const FIXED_WAITS = `
  const start = performance.now();
  await new Promise((r) => setTimeout(r, 450));
  await new Promise((r) => setTimeout(r, 150));
  return performance.now() - start;`;

async function closeStage(app) {
  await app.page.exec(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;`);
  await waitFor(async () => app.page.exec(`return document.getElementById('selectionStage').hidden;`), { what: 'the stage to close' });
}

// One press; the milliseconds from the key to the stage on the screen, and the page's marks.
async function onePress(session, app, point) {
  const stageWasHidden = await app.page.exec(ARM_OBSERVER);
  if (!stageWasHidden) throw new Error('the selection stage is already shown');
  const clock = await pageClockOffset(app.page);
  const watch = await watchScreen(session, point);
  const pressed = nowMs();
  session.x('xdotool', ['key', 'Print']);
  let seen;
  try {
    seen = await watch.seen;
  } catch (error) {
    const status = await app.page.status().catch(() => '(page unreachable)');
    throw new Error(`${error.message}; status "${status}", window shown: ${app.isVisible()}`);
  }
  const marks = await waitFor(() => app.page.exec('return window.__benchStage;'), { what: 'the page marks' });
  const calls = await app.page.exec('return window.__benchCalls;');
  const status = await app.page.status();
  if (status !== 'Select area') throw new Error(`status after PrintScreen: ${status}`);
  const since = (t) => t - clock.offset - pressed;
  return {
    ms: seen.at - pressed,
    shown: since(marks.shown),
    frame: since(marks.frame),
    stage: marks.stage,
    calls: calls.map(([cmd, start, end]) => `${cmd.replace(/^plugin:window\|/, '')} ${fmt(since(start))}-${fmt(since(end))}`).join(', '),
    clockErr: clock.err,
  };
}

async function benchProgram(session, { width, height }) {
  const home = makeHome();
  const point = watchPoint(width, height);
  let app;
  try {
    app = await startApp(session, home, { env: APP_ENV });
    await waitFor(() => app.isVisible(), { timeout: 60000, what: 'the main window' });
    await dismissFirstRun(app.page);
    // A first press outside the count: the user's PrintScreen meets a program that has been
    // running for a while, not one that has just started.
    await onePress(session, app, point);
    await closeStage(app);
    const presses = [];
    const anchors = [];
    for (let round = 0; round < ROUNDS; round++) {
      anchors.push(await app.page.execAsync(FIXED_WAITS));
      const r = await onePress(session, app, point);
      presses.push(r.ms);
      console.log(`${width}x${height} program round ${round + 1}: stage on screen after ${fmt(r.ms)} ms ` +
        `(page: calls ${r.calls}; stage shown ${fmt(r.shown)} ms, its next frame ${fmt(r.frame)} ms, stage ${r.stage} CSS px, ` +
        `clock +-${fmt(r.clockErr, 1)} ms; the page's fixed waits took ${fmt(anchors.at(-1))} ms)`);
      await closeStage(app);
    }
    return { value: median(presses), waits: median(anchors) };
  } catch (error) {
    throw new Error(`${width}x${height}: ${error.message}; ${app ? await programState(app) : 'program not started'}`);
  } finally {
    await app?.stop();
    home.remove();
  }
}

function flameshotNameOnBus(session) {
  const r = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.ListNames'], { env: session.env, encoding: 'utf8' });
  return r.status === 0 && /org\.flameshot\.Flameshot/.test(r.stdout);
}

async function benchFlameshot(session, { width, height }) {
  const home = makeHome();
  const point = watchPoint(width, height);
  const config = join(home.env.XDG_CONFIG_HOME, 'flameshot');
  mkdirSync(config, { recursive: true });
  // No update check, no greeting, no help text over the overlay, no notifications.
  writeFileSync(join(config, 'flameshot.ini'), '[General]\ncheckForUpdates=false\nshowStartupLaunchMessage=false\n' +
    'showHelp=false\nshowDesktopNotification=false\nstartupLaunch=false\n');
  const env = { ...session.env, ...home.env };
  const daemon = spawn('flameshot', [], { env, stdio: 'ignore' });
  const guis = [];
  try {
    await waitFor(() => flameshotNameOnBus(session), { timeout: 60000, what: 'the flameshot daemon on the bus' });
    await sleep(1000);
    const once = async () => {
      const watch = await watchScreen(session, point);
      const started = nowMs();
      guis.push(spawn('flameshot', ['gui'], { env, stdio: 'ignore' }));
      const seen = await watch.seen;
      const ms = seen.at - started;
      // Escape closes the overlay; the next round starts from the plain desktop again.
      await sleep(300);
      session.x('xdotool', ['key', 'Escape']);
      const back = await watchScreen(session, point, { look: 'plain', timeout: 30000 });
      await back.seen;
      await sleep(300);
      return ms;
    };
    await once();
    const times = [];
    for (let round = 0; round < ROUNDS; round++) {
      times.push(await once());
      console.log(`${width}x${height} flameshot round ${round + 1}: overlay on screen after ${fmt(times.at(-1))} ms`);
    }
    return median(times);
  } finally {
    for (const gui of guis) await stopProcess(gui);
    await stopProcess(daemon);
    home.remove();
  }
}

for (const size of sizes) {
  const session = await startSession({ width: size.width, height: size.height, keyring: true, tray: true });
  let program;
  let flameshot;
  try {
    paintRoot(session);
    program = await benchProgram(session, size);
    flameshot = await benchFlameshot(session, size);
  } finally {
    await session.stop();
  }
  const less = program.value - FIXED_WAITS_MS;
  console.log(`${size.width}x${size.height}: program ${fmt(program.value)} ms (fixed waits measured ${fmt(program.waits)} ms), ` +
    `less ${FIXED_WAITS_MS} ms: ${fmt(less)} ms; flameshot ${fmt(flameshot)} ms`);
  row(`PrintScreen to stage on screen ${size.width}x${size.height}, less ${FIXED_WAITS_MS} ms waits`, `${fmt(less)} ms`,
    `${fmt(flameshot)} ms (flameshot gui)`, fmt(less / flameshot, 2), '<= 1.00');
}
