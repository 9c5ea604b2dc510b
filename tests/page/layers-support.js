// Helpers shared by the editor's browser tests: pictures made in the page, drops through the fake
// host, the statuses shown, the pixels of the PNG handed to the host, and pointer gestures at
// canvas points.
import { expect } from './fixtures.js';

export const DROP_EVENT = 'shell://drag-drop';

// Paints a picture in the page and keeps its PNG data URL under `path`, where the fake host's
// file command finds it. `inner` optionally paints a second colour into a rectangle.
export async function makePicture(page, path, width, height, colour, inner = null) {
  await page.evaluate(({ path, width, height, colour, inner }) => {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    const ctx = c.getContext('2d');
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, width, height);
    if (inner) {
      ctx.fillStyle = inner.colour;
      ctx.fillRect(inner.x, inner.y, inner.w, inner.h);
    }
    globalThis.__pictures ??= {};
    globalThis.__pictures[path] = c.toDataURL('image/png');
    window.__fakeHost.responders.load_image_file_as_data_url = async ({ path: p }) => {
      if (!(p in globalThis.__pictures)) throw 'Dropped path is not a file.';
      return globalThis.__pictures[p];
    };
  }, { path, width, height, colour, inner });
}

// The PNG bytes of a picture made with makePicture, for the file chooser.
export async function pictureFile(page, path, name = path.split('/').pop()) {
  const dataUrl = await page.evaluate((p) => globalThis.__pictures[p], path);
  return { name, mimeType: 'image/png', buffer: Buffer.from(dataUrl.split(',')[1], 'base64') };
}

export function emitDrop(page, payload) {
  return page.evaluate(([event, p]) => window.__fakeHost.emit(event, p), [DROP_EVENT, payload]);
}

// A whole native drag: enter and over with the paths, then the drop.
export async function dropPaths(page, paths) {
  await emitDrop(page, { type: 'enter', paths });
  await emitDrop(page, { type: 'over' });
  await emitDrop(page, { type: 'drop', paths });
}

export async function expectStatus(page, text) {
  await expect(page.locator('#status')).toHaveText(text);
}

// A picture dropped on the empty workspace becomes the base image.
export async function loadBase(page, width, height, colour) {
  await makePicture(page, '/pics/base.png', width, height, colour);
  await dropPaths(page, ['/pics/base.png']);
  await expectStatus(page, `${width} x ${height}`);
}

// Records every status text from now on, in order, in window.__statuses.
export async function recordStatuses(page) {
  await page.evaluate(() => {
    globalThis.__statuses = [];
    const status = document.getElementById('status');
    // Each record, not the text at callback time: several statuses set in one turn all count.
    new MutationObserver((records) => {
      for (const r of records) {
        if (r.type === 'characterData') globalThis.__statuses.push(r.target.data);
        for (const n of r.addedNodes) globalThis.__statuses.push(n.textContent);
      }
    }).observe(status, { childList: true, characterData: true, subtree: true });
  });
}

export function statuses(page) {
  return page.evaluate(() => globalThis.__statuses.slice());
}

// Answers the save dialog with `path` (null cancels) and the write with its path.
export async function answerSaves(page, dialogPath) {
  await page.evaluate((p) => {
    window.__fakeHost.responders['plugin:dialog|save'] = async () => p;
    window.__fakeHost.responders.save_png_to_path = async ({ path }) => path;
  }, dialogPath);
}

export function callsOf(page, cmd) {
  return page.evaluate((c) => window.__fakeHost.callsOf(c).map((x) => x.args), cmd);
}

// The PNG data URL a Save hands to the host.
export async function exportedPng(page) {
  await answerSaves(page, '/out/check.png');
  await page.evaluate(() => document.getElementById('saveBtn').click());
  await expectStatus(page, 'Saved');
  return savedPng(page);
}

// The PNG data URL the last Save handed to the host.
export function savedPng(page) {
  return page.evaluate(() => window.__fakeHost.callsOf('save_png_to_path').at(-1).png);
}

// Decodes a PNG data URL in the page and gives its size and the RGBA of the requested points.
export function pngPixels(page, dataUrl, points = []) {
  return page.evaluate(async ({ dataUrl, points }) => {
    const img = new Image();
    img.src = dataUrl;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const at = points.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
    return { width: c.width, height: c.height, at };
  }, { dataUrl, points });
}

// How many pixels of a rectangle of a PNG data URL differ from a colour.
export function pngCountOther(page, dataUrl, [x, y, w, h], colour) {
  return page.evaluate(async ({ dataUrl, rect, colour }) => {
    const img = new Image();
    img.src = dataUrl;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    const ctx = c.getContext('2d');
    ctx.drawImage(img, 0, 0);
    const d = ctx.getImageData(...rect).data;
    let n = 0;
    for (let i = 0; i < d.length; i += 4) {
      if (d[i] !== colour[0] || d[i + 1] !== colour[1] || d[i + 2] !== colour[2]) n += 1;
    }
    return n;
  }, { dataUrl, rect: [x, y, w, h], colour });
}

// RGBA of points of the editor canvas as it stands on screen.
export function canvasPixels(page, points) {
  return page.evaluate((pts) => {
    const ctx = document.getElementById('canvas').getContext('2d');
    return pts.map(([x, y]) => Array.from(ctx.getImageData(x, y, 1, 1).data));
  }, points);
}

// True when the editor canvas holds exactly the pixels of the PNG data URL.
export function canvasEqualsPng(page, dataUrl) {
  return page.evaluate(async (url) => {
    const live = document.getElementById('canvas');
    const img = new Image();
    img.src = url;
    await img.decode();
    const c = document.createElement('canvas');
    c.width = img.naturalWidth;
    c.height = img.naturalHeight;
    c.getContext('2d').drawImage(img, 0, 0);
    if (c.width !== live.width || c.height !== live.height) return false;
    const a = live.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const b = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    for (let i = 0; i < a.length; i += 1) if (a[i] !== b[i]) return false;
    return true;
  }, dataUrl);
}

// The client position of a canvas point, for pointer gestures.
export function clientPoint(page, x, y) {
  return page.evaluate(([cx, cy]) => {
    const c = document.getElementById('canvas');
    const r = c.getBoundingClientRect();
    return { x: r.left + (cx * r.width) / c.width, y: r.top + (cy * r.height) / c.height };
  }, [x, y]);
}

// A press at a canvas point, the button left down.
export async function pressAt(page, x, y) {
  const p = await clientPoint(page, x, y);
  await page.mouse.move(p.x, p.y);
  await page.mouse.down();
}

export async function clickAt(page, x, y) {
  await pressAt(page, x, y);
  await page.mouse.up();
}

// A solid picture as PNG bytes, made by the browser's own encoder.
export async function pngBytes(page, width, height, colour) {
  const b64 = await page.evaluate(([w, h, c]) => {
    const cv = document.createElement('canvas');
    cv.width = w;
    cv.height = h;
    const ctx = cv.getContext('2d');
    ctx.fillStyle = c;
    ctx.fillRect(0, 0, w, h);
    return cv.toDataURL('image/png').split(',')[1];
  }, [width, height, colour]);
  return Buffer.from(b64, 'base64');
}

// Presses Undo once per text and expects each status in turn.
export async function undoExpect(page, ...texts) {
  for (const text of texts) {
    await page.locator('#undoBtn').click();
    await expectStatus(page, text);
  }
}

// Opens a plain text editor at a canvas point with the text tool and types into it.
export async function typeText(page, x, y, text) {
  await page.click('#toolButtons [data-tool="text"]');
  const p = await clientPoint(page, x, y);
  await page.mouse.click(p.x, p.y);
  await expect(page.locator('.text-editor')).toBeFocused();
  if (text) await page.keyboard.type(text);
}

export const BLUE = [40, 120, 200, 255];
export const RED = [220, 30, 30, 255];
