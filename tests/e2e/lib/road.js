// Steps of the capture road shared by the end-to-end tests: PrintScreen, the stage's geometry,
// a drag that crops, and reading canvas pixels from the real page.
import assert from 'node:assert/strict';
import { waitFor } from './x11.js';

// Where the screenshot is drawn on a stage of cw x ch: as large as fits, centred.
export function stageFit(cw, ch, iw, ih) {
  const scale = Math.min(cw / iw, ch / ih);
  const dw = iw * scale;
  const dh = ih * scale;
  return { scale, dx: (cw - dw) / 2, dy: (ch - dh) / 2, dw, dh };
}

const roundHalfUp = (v) => Math.floor(v + 0.5);

// The crop, in screenshot pixels, of a selection between two stage points.
export function cropOf(a, b, fit) {
  const left = Math.max(fit.dx, Math.min(a.x, b.x));
  const top = Math.max(fit.dy, Math.min(a.y, b.y));
  const right = Math.min(fit.dx + fit.dw, Math.max(a.x, b.x));
  const bottom = Math.min(fit.dy + fit.dh, Math.max(a.y, b.y));
  return {
    x: roundHalfUp((left - fit.dx) / fit.scale),
    y: roundHalfUp((top - fit.dy) / fit.scale),
    w: roundHalfUp((right - left) / fit.scale),
    h: roundHalfUp((bottom - top) / fit.scale),
  };
}

export const status = (app) => app.page.status();

export async function waitForStatus(app, text, timeout = 30000) {
  let now;
  await waitFor(async () => (now = await status(app)) === text, { timeout, what: `the status "${text}"` }).catch((error) => {
    throw new Error(`${error.message}; it reads "${now}"`);
  });
}

// RGBA pixels of a rectangle of a canvas in the page, as {width, height, data}.
export async function readCanvas(page, id, { x = 0, y = 0, w, h } = {}) {
  const b64 = await page.exec(`
    const c = document.getElementById(arguments[0]);
    const r = arguments[1];
    const d = c.getContext('2d').getImageData(r.x, r.y, r.w ?? c.width, r.h ?? c.height).data;
    let s = '';
    for (let i = 0; i < d.length; i += 0x8000) s += String.fromCharCode.apply(null, d.subarray(i, i + 0x8000));
    return btoa(s);`, id, { x, y, w, h });
  const data = new Uint8Array(Buffer.from(b64, 'base64'));
  const size = await page.exec('const c = document.getElementById(arguments[0]); return [c.width, c.height];', id);
  const width = w ?? size[0];
  return { width, height: data.length / 4 / width, data };
}

// The stage shown after a capture: its canvas size and the fit of a screenshot of iw x ih.
// With `size` ([width, height]), first waits for the stage to be that size: a desktop may
// maximize the window after the stage is shown, and the stage then refits to the new size.
export async function stageGeometry(app, iw, ih, { size } = {}) {
  const look = () => app.page.exec(`
    const c = document.getElementById('selectionCanvas');
    return [c.width, c.height, !document.getElementById('selectionStage').hidden];`);
  let [cw, ch, shown] = await look();
  if (size) {
    await waitFor(async () => {
      [cw, ch, shown] = await look();
      return cw === size[0] && ch === size[1];
    }, { what: `the stage at ${size.join(' x ')}` });
  }
  assert.ok(shown, 'the selection stage is shown');
  return { cw, ch, fit: stageFit(cw, ch, iw, ih) };
}

// Checks that the stage shows the screenshot dimmed, at screenshot points, against the colour
// the screen had there.
export function assertStageShows(stage, fit, points, colourAt) {
  for (const [sx, sy] of points) {
    const px = Math.round(fit.dx + sx * fit.scale);
    const py = Math.round(fit.dy + sy * fit.scale);
    const i = (py * stage.width + px) * 4;
    const got = Array.from(stage.data.subarray(i, i + 3));
    const want = colourAt(sx, sy).map((v) => v * 0.68);
    assert.ok(got.every((v, k) => Math.abs(v - want[k]) <= 14), `stage at ${px},${py}: ${got} for ${want}`);
  }
}

// Drags on the stage from one screenshot point to another and waits for the crop to become the
// base image; returns the crop that the page was given, computed from where the pointer arrived.
export async function dragCrop(app, hands, fit, from, to) {
  const stagePoint = ([x, y]) => [fit.dx + x * fit.scale, fit.dy + y * fit.scale];
  await hands.drag(stagePoint(from), stagePoint(to));
  const seen = await hands.seen();
  const crop = cropOf(seen.pointerdown, seen.pointermove, fit);
  await waitForStatus(app, `${crop.w} x ${crop.h}`);
  return crop;
}

// The editor canvas: its client rectangle and pixel size, and client points for canvas points.
export async function editorCanvas(app) {
  const info = await app.page.exec(`
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, pw: c.width, ph: c.height };`);
  return {
    ...info,
    client: (x, y) => [info.left + (x * info.width) / info.pw, info.top + (y * info.height) / info.ph],
    canvasPoint: (p) => ({ x: ((p.x - info.left) * info.pw) / info.width, y: ((p.y - info.top) * info.ph) / info.height }),
  };
}

// From a program just started to a base picture, as a user gets there: the first-run panel
// skipped, PrintScreen, and a drag on the stage from one screenshot point to another. Returns the
// crop.
export async function skipFirstRunAndCrop(app, hands, screen, from, to) {
  await hands.locate();
  await hands.click('#firstRunSkipBtn');
  await waitForStatus(app, 'Local mode');
  hands.key('Print');
  await waitForStatus(app, 'Select area');
  await hands.locate();
  const { fit } = await stageGeometry(app, screen.width, screen.height);
  return dragCrop(app, hands, fit, from, to);
}
