// PrintScreen to the selection stage on the screen, at 1920 x 1080 and 3840 x 2160, against
// `flameshot gui` to its overlay on the screen (Debian's flameshot, its tray daemon started first,
// update check off), on the same Xvfb screen showing the same desktop picture, in the same run,
// the two tools taking turns round by round.
// Both times end when the screen itself shows the dimmed desktop picture at nine points spread
// over it (bench/screen_watch.cpp polls the root window), as a person would see it.
//
// The program starts each round from the tray, its window hidden, as a user meets it; its time is
// the whole wait from the real key through xdotool (the host's global hotkey) to those pixels,
// nothing subtracted. The page's own marks (the stage shown, its next animation frame, each
// bridge call) are printed beside it, to show where the time goes. Each `flameshot gui` client is
// ended after its round: a client left running keeps the next one from showing its overlay.
//
// usage: node bench/printscreen-to-stage.mjs [WIDTHxHEIGHT ...]
//        (default 1920x1080 3840x2160; env: LUMARELLO_BENCH_BUILD, BENCH_ROUNDS, BENCH_APP_ENV)
import { spawn, spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import {
  APP_ENV, PAINT_ROOT, PROGRAM, SCREEN_WATCH, programState, ROUNDS, dismissFirstRun, fmt, makeHome, median, nowMs,
  pageClockOffset, paintRoot, requireFiles, row, startApp, startSession, stopProcess, waitFor, watchPoints, watchScreen,
} from './common.mjs';

requireFiles(PROGRAM, PAINT_ROOT, SCREEN_WATCH);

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

// Escape closes the stage; the window then goes back to the tray, as the user's close button
// would send it, and the round ends once the screen shows the plain desktop again.
async function backToTray(session, app, points) {
  await app.page.exec(`window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true;`);
  await waitFor(async () => app.page.exec(`return document.getElementById('selectionStage').hidden;`), { what: 'the stage to close' });
  const plain = await watchScreen(session, points, { look: 'plain', timeout: 30000 });
  await app.page.execAsync(`await window.webkit.messageHandlers.lumarello.postMessage({ cmd: 'plugin:window|hide', args: { label: 'main' } });
    return true;`);
  await waitFor(() => !app.isVisible(), { interval: 20, what: 'the window to hide' });
  await plain.seen;
}

// One press; the milliseconds from the key to the stage on the screen, and the page's marks.
async function onePress(session, app, points) {
  if (app.isVisible()) throw new Error('the window is not in the tray');
  const stageWasHidden = await app.page.exec(ARM_OBSERVER);
  if (!stageWasHidden) throw new Error('the selection stage is already shown');
  const clock = await pageClockOffset(app.page);
  const watch = await watchScreen(session, points);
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

// The program, started and sent to the tray once; `press` runs one timed round.
async function startProgram(session, points) {
  const home = makeHome();
  const app = await startApp(session, home, { env: APP_ENV });
  try {
    await waitFor(() => app.isVisible(), { timeout: 60000, what: 'the main window' });
    await dismissFirstRun(app.page);
    await app.page.execAsync(`await window.webkit.messageHandlers.lumarello.postMessage({ cmd: 'plugin:window|hide', args: { label: 'main' } });
      return true;`);
    await waitFor(() => !app.isVisible(), { interval: 20, what: 'the window to hide' });
  } catch (error) {
    const state = await programState(app);
    await app.stop();
    home.remove();
    throw new Error(`${error.message}; ${state}`);
  }
  return {
    async press() {
      try {
        const r = await onePress(session, app, points);
        await backToTray(session, app, points);
        return r;
      } catch (error) {
        throw new Error(`${error.message}; ${await programState(app)}`);
      }
    },
    async stop() {
      await app.stop();
      home.remove();
    },
  };
}

function flameshotNameOnBus(session) {
  const r = spawnSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
    'org.freedesktop.DBus.ListNames'], { env: session.env, encoding: 'utf8' });
  return r.status === 0 && /org\.flameshot\.Flameshot/.test(r.stdout);
}

// Flameshot's daemon, started once; `press` runs one timed `flameshot gui` and ends that client.
async function startFlameshot(session, points) {
  const home = makeHome();
  const config = join(home.env.XDG_CONFIG_HOME, 'flameshot');
  mkdirSync(config, { recursive: true });
  // No update check, no greeting, no help text over the overlay, no notifications.
  writeFileSync(join(config, 'flameshot.ini'), '[General]\ncheckForUpdates=false\nshowStartupLaunchMessage=false\n' +
    'showHelp=false\nshowDesktopNotification=false\nstartupLaunch=false\n');
  const env = { ...session.env, ...home.env };
  const daemon = spawn('flameshot', [], { env, stdio: 'ignore' });
  try {
    await waitFor(() => flameshotNameOnBus(session), { timeout: 60000, what: 'the flameshot daemon on the bus' });
    await sleep(1000);
  } catch (error) {
    await stopProcess(daemon);
    home.remove();
    throw error;
  }
  return {
    async press() {
      const watch = await watchScreen(session, points);
      const started = nowMs();
      const gui = spawn('flameshot', ['gui'], { env, stdio: 'ignore' });
      try {
        const seen = await watch.seen;
        // Escape closes the overlay; the round ends on the plain desktop, with the client gone.
        await sleep(300);
        const back = await watchScreen(session, points, { look: 'plain', timeout: 30000 });
        session.x('xdotool', ['key', 'Escape']);
        await back.seen;
        return { ms: seen.at - started };
      } finally {
        await stopProcess(gui);
      }
    },
    async stop() {
      await stopProcess(daemon);
      home.remove();
    },
  };
}

for (const size of sizes) {
  const session = await startSession({ width: size.width, height: size.height, keyring: true, tray: true });
  const points = watchPoints(size.width, size.height);
  const label = `${size.width}x${size.height}`;
  let program;
  let flameshot;
  const times = { program: [], flameshot: [] };
  try {
    paintRoot(session);
    program = await startProgram(session, points);
    flameshot = await startFlameshot(session, points);
    // A first press of each outside the count: the user's PrintScreen meets a program that has
    // been running for a while, not one that has just started.
    await program.press();
    await flameshot.press();
    for (let round = 0; round < ROUNDS; round++) {
      const order = round % 2 === 0 ? ['program', 'flameshot'] : ['flameshot', 'program'];
      for (const tool of order) {
        const r = await (tool === 'program' ? program : flameshot).press();
        times[tool].push(r.ms);
        if (tool === 'program') {
          console.log(`${label} round ${round + 1} program: stage on screen after ${fmt(r.ms)} ms ` +
            `(page: calls ${r.calls}; stage shown ${fmt(r.shown)} ms, its next frame ${fmt(r.frame)} ms, stage ${r.stage} CSS px, ` +
            `clock +-${fmt(r.clockErr, 1)} ms)`);
        } else {
          console.log(`${label} round ${round + 1} flameshot: overlay on screen after ${fmt(r.ms)} ms`);
        }
      }
    }
  } finally {
    await program?.stop();
    await flameshot?.stop();
    await session.stop();
  }
  const ours = median(times.program);
  const theirs = median(times.flameshot);
  console.log(`${label}: program ${fmt(ours)} ms, flameshot ${fmt(theirs)} ms (medians of ${ROUNDS})`);
  row(`PrintScreen to stage on screen ${label}, from the tray, whole wait`, `${fmt(ours)} ms`,
    `${fmt(theirs)} ms (flameshot gui)`, fmt(ours / theirs, 2), '<= 1.00');
}
