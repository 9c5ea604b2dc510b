// Crop and Save at 3840 x 2160. The picture comes down the real road: PrintScreen on a
// 3840 x 2160 screen, then a drag over the whole stage by X input (xdotool).
// Crop: from the X release of that drag to the editor showing the picture on the screen (nine
// points of the editor's canvas on the screen show the desktop picture whole instead of the
// stage's dimmed one; bench/screen_watch.cpp polls the root window), once per capture. Its
// anchor, on the same screen: the same drag by X input over a bare web view with the program's
// engine settings, maximized, whose page changes the colour of its whole window on the release;
// timed from the release to the first of nine points showing the change. No page can show a
// new whole window sooner than the engine shows that one.
// Save: a picture with 100 marks, from the click on Save to "Saved" on the screen (the status
// line's pixels change from a placeholder text). The marks are drawn with the page's own tools by
// pointer events on the editor canvas. The first Save goes through the save dialog (typed with
// xdotool), so the timed Saves after it write to that path without a dialog. Two memory modes:
// a Save after the page has been idle for a while (the engine has handed the last read-back's
// memory back, so the 33 MB read-back meets fresh pages) and a Save right after another (the
// read-back may reuse the memory just freed); the goal takes the slower. The anchor is the host
// encoder's own time for the same pixels (the saved file's), measured in the same run by
// bench/encode_once.cpp.
//
// usage: node bench/save-4k.mjs   (env: LUMARELLO_BENCH_BUILD, BENCH_ROUNDS, BENCH_APP_ENV, and BENCH_KEEP=FILE
//        to keep a copy of the saved picture)
import { execFileSync, spawn } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { copyFileSync, openSync, readFileSync, readSync, closeSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  APP_ENV, BARE_WEBVIEW, BUILD, PAINT_ROOT, PROGRAM, SCREEN_WATCH, programState, ROUNDS, dismissFirstRun, fmt, makeHome, median,
  nowMs, pageClockOffset, paintRoot, requireFiles, row, startApp, startSession, stopProcess, waitFor, waitMapped,
  watchPoints, watchScreen,
} from './common.mjs';
import { clientOrigin } from '../tests/e2e/lib/desktop.js';
import { decodePng } from '../tests/e2e/lib/png.js';

const ENCODE_ONCE = join(BUILD, 'bench/lumarello_encode_once');
requireFiles(PROGRAM, PAINT_ROOT, SCREEN_WATCH, ENCODE_ONCE, BARE_WEBVIEW);

const WIDTH = 3840;
const HEIGHT = 2160;
const MARKS = 100;
const CROP_GOAL_MS = 200;
// How long the page idles before a Save in the fresh-memory mode.
const IDLE_MS = 10000;
const MARKS_PER_CALL = 5;

// Draws marks first..first+count-1 on a 10 x 10 grid over the picture, turning through the
// drawing tools that need no typing.
const DRAW_MARKS = `
  const [first, count] = arguments;
  const tools = ['rect', 'arrow', 'roundrect', 'highlight', 'pencil'];
  const canvas = document.getElementById('canvas');
  const r = canvas.getBoundingClientRect();
  const send = (type, x, y) => canvas.dispatchEvent(new PointerEvent(type, {
    clientX: x, clientY: y, pointerId: 1, pointerType: 'mouse', isPrimary: true, bubbles: true,
    button: 0, buttons: type === 'pointerup' ? 0 : 1 }));
  for (let i = first; i < first + count; i++) {
    document.querySelector('#toolButtons [data-tool="' + tools[i % tools.length] + '"]').click();
    const col = i % 10;
    const line = Math.floor(i / 10);
    const x1 = r.left + r.width * (0.02 + col * 0.097);
    const y1 = r.top + r.height * (0.02 + line * 0.097);
    const x2 = x1 + r.width * 0.07;
    const y2 = y1 + r.height * 0.06;
    send('pointerdown', x1, y1);
    send('pointermove', (x1 + x2) / 2, y1 + (y2 - y1) / 3);
    send('pointermove', x2, y2);
    send('pointerup', x2, y2);
  }
  return true;`;

// Puts a placeholder into the status line, so that "Saved" is a change of its pixels, and returns
// the status line's box in client pixels.
const STATUS_PLACEHOLDER = `
  const status = document.getElementById('status');
  status.textContent = 'waiting';
  const r = status.getBoundingClientRect();
  return [r.left, r.top, r.width, r.height];`;

// Clicks Save on the next turn of the event loop and records, in the page's clock, how long the
// click handler ran (the reading of the pixels happens inside it) and when "Saved" was set.
const TIMED_SAVE = `
  window.__benchSave = null;
  const status = document.getElementById('status');
  let clicked = 0;
  let handler = 0;
  const observer = new MutationObserver(() => {
    const text = status.textContent;
    if (text !== 'Saved' && !text.startsWith('Save failed')) return;
    observer.disconnect();
    window.__benchSave = { text, handler, set: performance.now() - clicked };
  });
  observer.observe(status, { childList: true, characterData: true, subtree: true });
  setTimeout(() => {
    clicked = performance.now();
    document.getElementById('saveBtn').click();
    handler = performance.now() - clicked;
  }, 0);
  return true;`;

// The two roads a Save can take for the same canvas, timed in the page through the raw bridge,
// each to the host's answer: the engine's PNG as a data URL, and the pixels for the host's
// encoder (as bridge.js hands bytes over: handed to the host ahead of the call, by the page
// process's __lumarelloHandBytes or else as a request body, then named by the call).
const BOTH_ROADS = `
  const [path] = arguments;
  const canvas = document.getElementById('canvas');
  const post = (cmd, args) => window.webkit.messageHandlers.lumarello.postMessage({ cmd, args });
  let t = performance.now();
  const url = canvas.toDataURL('image/png');
  const encoded = performance.now() - t;
  let reply = await post('save_png_to_path', { dataUrl: url, path });
  const engine = { encoded, total: performance.now() - t, ok: reply.ok };
  t = performance.now();
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  const read = performance.now() - t;
  const id = typeof __lumarelloHandBytes === 'function'
    ? await __lumarelloHandBytes('save_png_to_path', data)
    : await (await fetch('/.deposit/save_png_to_path', { method: 'POST', body: data })).text();
  const posted = performance.now() - t;
  reply = await post('save_png_to_path', { pixels: { __lumarelloDeposit: id }, width: canvas.width, height: canvas.height, path });
  return { engine, pixels: { read, posted, total: performance.now() - t, ok: reply.ok } };`;

const ENGINE_ENCODE = `
  const canvas = document.getElementById('canvas');
  const start = performance.now();
  const url = canvas.toDataURL('image/png');
  return { ms: performance.now() - start, bytes: url.length };`;

function pngSize(path) {
  const fd = openSync(path, 'r');
  try {
    const head = Buffer.alloc(24);
    readSync(fd, head, 0, 24, 0);
    return [head.readUInt32BE(16), head.readUInt32BE(20)];
  } finally {
    closeSync(fd);
  }
}

const session = await startSession({ width: WIDTH, height: HEIGHT, keyring: true });
const home = makeHome();
let app;
try {
  paintRoot(session);
  app = await startApp(session, home, { env: APP_ENV });
  const page = app.page;
  await waitFor(() => app.isVisible(), { timeout: 60000, what: 'the main window' });
  await dismissFirstRun(page);

  // The base picture: the whole screen, cropped on the stage by a real drag, once per round,
  // timed from the X release to the editor's pixels on the screen.
  const stagePoints = watchPoints(WIDTH, HEIGHT);
  const crops = [];
  let editorPoints = null;
  let cropSize = null;
  for (let round = 0; round <= ROUNDS; round++) {
    const stage = await watchScreen(session, stagePoints);
    session.x('xdotool', ['key', 'Print']);
    await stage.seen;
    await waitFor(async () => (await page.status()) === 'Select area', { timeout: 60000, what: 'the selection stage' });
    const origin = clientOrigin(session, app.windowId());
    // From the client's bottom-right pixel up past its top-left corner (into the window's title
    // bar, where the captured pointer still drags): the whole picture but its last row.
    session.x('xdotool', ['mousemove', '--sync', String(origin.x + origin.width - 1), String(origin.y + origin.height - 1)]);
    session.x('xdotool', ['mousedown', '1']);
    session.x('xdotool', ['mousemove', '--sync', String(origin.x + origin.width / 2), String(origin.y + origin.height / 2)]);
    session.x('xdotool', ['mousemove', '--sync', String(Math.max(0, origin.x - 5)), String(Math.max(0, origin.y - 5))]);
    const editor = editorPoints ? await watchScreen(session, editorPoints, { look: 'plain' }) : null;
    const released = nowMs();
    session.x('xdotool', ['mouseup', '1']);
    const seen = editor ? await editor.seen : null;
    const text = await waitFor(async () => {
      const t = await page.status();
      return /^\d+ x \d+$/.test(t) ? t : null;
    }, { timeout: 60000, what: `a base picture (status: ${await page.status()})` });
    const [w, h] = text.split(' x ').map(Number);
    if (w < WIDTH - 4 || h < HEIGHT - 4) throw new Error(`the whole-stage drag cropped ${text}`);
    cropSize = [w, h];
    if (!editorPoints) {
      // The editor shows the crop scaled into its canvas; each watch point is a desktop point
      // of the background, seen where the editor shows it. The first crop meets a page that has
      // never built an editor picture; it is not counted.
      const rect = await page.exec(`const r = document.getElementById('canvas').getBoundingClientRect();
        return [r.left, r.top, r.width, r.height];`);
      editorPoints = watchPoints(w, h).map(({ x, y }) => ({
        x: origin.x + rect[0] + ((x + 0.5) * rect[2]) / w, y: origin.y + rect[1] + ((y + 0.5) * rect[3]) / h, dx: x, dy: y,
      }));
    } else {
      crops.push(seen.at - released);
      console.log(`crop ${round}: ${text}, editor on screen ${fmt(crops.at(-1))} ms after the X release`);
    }
  }


  // The engine's own time for a whole window that changes on the release.
  const barePage = join(home.home, 'bare-release.html');
  writeFileSync(barePage, '<!doctype html><body style="margin:0"><div id="d" style="position:fixed;inset:0;' +
    'background:#102030"></div><script>const d = document.getElementById("d");' +
    'addEventListener("pointerdown", () => { d.style.background = "#102030"; });' +
    'addEventListener("pointerup", () => { d.style.background = "#d0c0b0"; });</script>');
  const bare = spawn(BARE_WEBVIEW, ['--title', 'bare-release', '--page', barePage, '--maximize'],
    { env: { ...session.env, ...home.env }, stdio: 'ignore' });
  const bareReleases = [];
  try {
    const mapped = await waitMapped(session, bare.pid, '^bare-release$');
    await waitFor(() => {
      const place = clientOrigin(session, mapped.id);
      return place.width >= WIDTH - 40 && place.height >= HEIGHT - 80;
    }, { timeout: 60000, what: 'the bare view maximized' });
    const place = clientOrigin(session, mapped.id);
    const inside = watchPoints(place.width, place.height).map(({ x, y }) => ({ x: place.x + x, y: place.y + y }));
    await sleep(2000);
    for (let round = 0; round < ROUNDS; round++) {
      session.x('xdotool', ['mousemove', '--sync', String(place.x + place.width - 1), String(place.y + place.height - 1)]);
      session.x('xdotool', ['mousedown', '1']);
      session.x('xdotool', ['mousemove', '--sync', String(place.x + place.width / 2), String(place.y + place.height / 2)]);
      session.x('xdotool', ['mousemove', '--sync', String(place.x + 2), String(place.y + 2)]);
      await sleep(1000);
      const change = await watchScreen(session, inside, { look: 'changed' });
      const released = nowMs();
      session.x('xdotool', ['mouseup', '1']);
      bareReleases.push((await change.seen).at - released);
      console.log(`bare view ${round + 1}: its whole window changed on screen ${fmt(bareReleases.at(-1))} ms after the X release`);
      await sleep(500);
    }
  } finally {
    await stopProcess(bare);
  }

  for (let first = 0; first < MARKS; first += MARKS_PER_CALL) {
    await page.exec(DRAW_MARKS, first, Math.min(MARKS_PER_CALL, MARKS - first));
  }
  console.log(`base ${WIDTH} x ${HEIGHT} with ${MARKS} marks drawn`);

  // The first Save asks for the file.
  const target = join(home.home, 'bench-4k.png');
  await page.exec(`document.getElementById('saveBtn').click(); return true;`);
  const dialog = await waitFor(() => {
    try {
      return session.x('xdotool', ['search', '--onlyvisible', '--pid', String(app.proc.pid), '--name', '^Save File$']).trim().split('\n')[0];
    } catch {
      return null;
    }
  }, { timeout: 60000, what: 'the save dialog' });
  session.x('xdotool', ['windowfocus', '--sync', dialog]);
  session.x('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  session.x('xdotool', ['type', '--delay', '30', target]);
  session.x('xdotool', ['key', 'Return']);
  await waitFor(async () => (await page.status()) === 'Saved', { timeout: 120000, what: `"Saved" after the dialog (status: ${await page.status()})` });
  const [w, h] = pngSize(target);
  if (w !== cropSize[0] || h !== cropSize[1]) throw new Error(`the saved picture is ${w} x ${h}, not ${cropSize.join(' x ')}`);

  const origin = clientOrigin(session, app.windowId());
  const timedSave = async () => {
    const box = await page.exec(STATUS_PLACEHOLDER);
    await sleep(200);
    // A row of points through the status text's middle.
    const points = Array.from({ length: 24 }, (_, i) => ({
      x: origin.x + box[0] + 2 + (i * Math.min(box[2] - 4, 90)) / 23, y: origin.y + box[1] + box[3] / 2,
    }));
    const before = statSync(target).mtimeMs;
    const watch = await watchScreen(session, points, { look: 'changed', timeout: 120000 });
    const clock = await pageClockOffset(page);
    const clicked = nowMs();
    await page.exec(TIMED_SAVE);
    const seen = await watch.seen;
    const r = await waitFor(() => page.exec('return window.__benchSave;'), { timeout: 120000, interval: 20, what: 'the timed Save' });
    if (r.text !== 'Saved') throw new Error(`Save reported: ${r.text}`);
    if (statSync(target).mtimeMs === before) throw new Error('Save did not rewrite the file');
    return { ...r, shown: seen.at - clicked, clockErr: clock.err };
  };
  const saves = { fresh: [], reused: [] };
  for (let round = 0; round < ROUNDS; round++) {
    await sleep(IDLE_MS);
    for (const mode of ['fresh', 'reused']) {
      const r = await timedSave();
      saves[mode].push(r);
      console.log(`save ${round + 1} (${mode === 'fresh' ? `after ${IDLE_MS / 1000} s idle` : 'right after another'}): ` +
        `"Saved" on screen ${fmt(r.shown)} ms after the click was sent (click handler reading the pixels ${fmt(r.handler)} ms, ` +
        `status set at ${fmt(r.set)} ms)`);
    }
  }
  const engine = await page.exec(ENGINE_ENCODE);
  console.log(`file ${fmt(statSync(target).size / 1048576, 1)} MiB; the engine's bare toDataURL of the same canvas: ` +
    `${fmt(engine.ms)} ms, ${fmt(engine.bytes / 1048576, 1)} MiB of text`);

  for (let i = 0; i < 2; i++) {
    const roads = await page.execAsync(BOTH_ROADS, target);
    console.log(`the same canvas by either road, to the host's answer: engine PNG ${fmt(roads.engine.total)} ms ` +
      `(its toDataURL ${fmt(roads.engine.encoded)} ms, ok ${roads.engine.ok}); pixels ${fmt(roads.pixels.total)} ms ` +
      `(getImageData ${fmt(roads.pixels.read)} ms, handed to the host by ${fmt(roads.pixels.posted)} ms, ok ${roads.pixels.ok})`);
  }

  // The host encoder on the very pixels that were saved.
  const saved = decodePng(readFileSync(target));
  const raw = join(home.home, 'saved.rgba');
  writeFileSync(raw, saved.rgba);
  const encoderLine = execFileSync(ENCODE_ONCE, [String(saved.width), String(saved.height), raw], { encoding: 'utf8' }).trim();
  const encoderMs = Number(encoderLine.match(/: ([\d.]+) ms/)[1]);
  console.log(`host encoder, same pixels: ${encoderLine}`);

  if (process.env.BENCH_KEEP) copyFileSync(target, process.env.BENCH_KEEP);
  const crop = median(crops);
  const bareRelease = median(bareReleases);
  row(`crop of the whole stage ${WIDTH}x${HEIGHT} (X release) to editor on screen`, `${fmt(crop)} ms`, `${CROP_GOAL_MS} ms (goal)`,
    fmt(crop / CROP_GOAL_MS, 2), '<= 1.00');
  row(`the same crop against a bare view's whole-window change on the release`, `${fmt(crop)} ms`,
    `${fmt(bareRelease)} ms (bare view)`, fmt(crop / bareRelease, 2), '-');
  row(`a bare view's whole-window change on the release, against the crop's goal`, `${fmt(bareRelease)} ms`,
    `${CROP_GOAL_MS} ms (goal)`, fmt(bareRelease / CROP_GOAL_MS, 2), '-');
  const fresh = median(saves.fresh.map((s) => s.shown));
  const reused = median(saves.reused.map((s) => s.shown));
  console.log(`Save to "Saved" on screen, medians of ${ROUNDS}: after idle ${fmt(fresh)} ms, right after another ${fmt(reused)} ms`);
  row(`Save 4K + ${MARKS} marks to "Saved" on screen, after ${IDLE_MS / 1000} s idle`, `${fmt(fresh)} ms`,
    `${fmt(encoderMs)} ms (host encoder, same pixels)`, fmt(fresh / encoderMs, 2), '-');
  row(`Save 4K + ${MARKS} marks to "Saved" on screen, right after another`, `${fmt(reused)} ms`,
    `${fmt(encoderMs)} ms (host encoder, same pixels)`, fmt(reused / encoderMs, 2), '-');
  const slower = Math.max(fresh, reused);
  row(`Save 4K + ${MARKS} marks, the slower mode`, `${fmt(slower)} ms`, `${fmt(encoderMs)} ms (host encoder, same pixels)`,
    fmt(slower / encoderMs, 2), '<= 2.00');
} catch (error) {
  throw new Error(`${error.message}; ${app ? await programState(app) : 'program not started'}`);
} finally {
  await app?.stop();
  await session.stop();
  home.remove();
}
