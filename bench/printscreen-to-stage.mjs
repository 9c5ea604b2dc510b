// PrintScreen to selection stage shown, at 1920 x 1080 and 3840 x 2160: the real key through
// xdotool (the host's global hotkey), timed until the page paints its first frame with the stage
// (a mutation observer on the stage plus the next animation frame, read back through WebDriver).
// The anchor is the page's own two fixed waits (hide 450 ms, show 150 ms), timed in the same
// page in the same run, so timer slack on a loaded machine shows in both.
//
// usage: node bench/printscreen-to-stage.mjs [WIDTHxHEIGHT ...]
//        (default 1920x1080 3840x2160; env: LUMARELLO_BENCH_BUILD, BENCH_ROUNDS, BENCH_APP_ENV)
import {
  APP_ENV, PAINT_ROOT, PROGRAM, programState, ROUNDS, dismissFirstRun, fmt, makeHome, median, nowMs, pageClockOffset, paintRoot,
  requireFiles, row, startApp, startSession, waitFor,
} from './common.mjs';

requireFiles(PROGRAM, PAINT_ROOT);

// What the page may spend beyond its fixed waits, by screen height.
const BUDGET_MS = { 1080: 250, 2160: 500 };

const sizes = (process.argv.slice(2).length ? process.argv.slice(2) : ['1920x1080', '3840x2160']).map((s) => {
  const m = s.match(/^(\d+)x(\d+)$/);
  if (!m) throw new Error(`not a size: ${s}`);
  return { width: Number(m[1]), height: Number(m[2]) };
});

const ARM_OBSERVER = `
  window.__benchStageAt = 0;
  const stage = document.getElementById('selectionStage');
  const observer = new MutationObserver(() => {
    if (stage.hidden) return;
    observer.disconnect();
    requestAnimationFrame(() => { window.__benchStageAt = performance.timeOrigin + performance.now(); });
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

// One press; returns the milliseconds from the key to the stage's first frame.
async function onePress(session, app) {
  const stageWasHidden = await app.page.exec(ARM_OBSERVER);
  if (!stageWasHidden) throw new Error('the selection stage is already shown');
  const clock = await pageClockOffset(app.page);
  const pressed = nowMs();
  session.x('xdotool', ['key', 'Print']);
  let at;
  try {
    at = await waitFor(async () => {
      const v = await app.page.exec('return window.__benchStageAt;');
      return v > 0 ? v : null;
    }, { timeout: 120000, interval: 20, what: 'the selection stage after PrintScreen' });
  } catch (error) {
    const status = await app.page.status().catch(() => '(page unreachable)');
    throw new Error(`${error.message}; status "${status}", window shown: ${app.isVisible()}`);
  }
  const status = await app.page.status();
  if (status !== 'Select area') throw new Error(`status after PrintScreen: ${status}`);
  return { ms: at - clock.offset - pressed, clockErr: clock.err };
}

async function benchSize({ width, height }) {
  const session = await startSession({ width, height, keyring: true });
  const home = makeHome();
  let app;
  try {
    paintRoot(session);
    app = await startApp(session, home, { env: APP_ENV });
    await waitFor(() => app.isVisible(), { timeout: 60000, what: 'the main window' });
    await dismissFirstRun(app.page);
    // A first press outside the count: the user's PrintScreen meets a program that has been
    // running for a while, not one that has just started.
    await onePress(session, app);
    await closeStage(app);
    const presses = [];
    const anchors = [];
    for (let round = 0; round < ROUNDS; round++) {
      anchors.push(await app.page.execAsync(FIXED_WAITS));
      const r = await onePress(session, app);
      presses.push(r.ms);
      const canvas = await app.page.exec(`const c = document.getElementById('selectionCanvas'); return [c.width, c.height];`);
      console.log(`${width}x${height} round ${round + 1}: stage after ${fmt(r.ms)} ms (clock +-${fmt(r.clockErr, 1)} ms), ` +
        `fixed waits ${fmt(anchors.at(-1))} ms, stage canvas ${canvas.join('x')}`);
      await closeStage(app);
    }
    return { value: median(presses), anchor: median(anchors) };
  } catch (error) {
    throw new Error(`${width}x${height}: ${error.message}; ${app ? await programState(app) : 'program not started'}`);
  } finally {
    await app?.stop();
    await session.stop();
    home.remove();
  }
}

for (const size of sizes) {
  const { value, anchor } = await benchSize(size);
  const budget = BUDGET_MS[size.height] ?? 500;
  row(`PrintScreen to stage ${size.width}x${size.height}`, `${fmt(value)} ms`, `${fmt(anchor)} ms (fixed waits)`,
    fmt(value / anchor, 2), `<= anchor + ${budget} ms (${fmt((anchor + budget) / anchor, 2)})`);
}
