// Helpers for the capture and rendering browser tests: PNG pictures made in node (fast even at
// screen sizes), and a page that runs the page's source modules so a test can reach the editor's
// functions and state.
import { deflateSync } from 'node:zlib';
import { readFileSync, existsSync } from 'node:fs';
import { join, dirname, extname, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { PAGE_ORIGIN } from './fixtures.js';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function pngChunk(type, data) {
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  let crc = 0xffffffff;
  for (const b of body) crc = CRC_TABLE[(crc ^ b) & 255] ^ (crc >>> 8);
  const out = Buffer.alloc(body.length + 8);
  out.writeUInt32BE(data.length, 0);
  body.copy(out, 4);
  out.writeUInt32BE((crc ^ 0xffffffff) >>> 0, body.length + 4);
  return out;
}

// An 8-bit RGBA PNG data URL; pixel is [r, g, b, a] for a plain picture, or (x, y) => [r, g, b, a].
export function pngDataUrl(w, h, pixel) {
  const stride = w * 4 + 1;
  const raw = Buffer.alloc(stride * h);
  if (Array.isArray(pixel)) {
    const row = Buffer.alloc(stride);
    for (let x = 0; x < w; x++) row.set(pixel, 1 + x * 4);
    for (let y = 0; y < h; y++) row.copy(raw, y * stride);
  } else {
    for (let y = 0; y < h; y++) {
      for (let x = 0; x < w; x++) raw.set(pixel(x, y), y * stride + 1 + x * 4);
    }
  }
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(w, 0);
  ihdr.writeUInt32BE(h, 4);
  ihdr.set([8, 6, 0, 0, 0], 8);
  const png = Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), pngChunk('IHDR', ihdr),
    pngChunk('IDAT', deflateSync(raw)), pngChunk('IEND', Buffer.alloc(0))]);
  return `data:image/png;base64,${png.toString('base64')}`;
}

const PAGE_SRC = resolve(dirname(fileURLToPath(import.meta.url)), '../../page');
const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.png': 'image/png' };

// Opens the page from its source modules under /src/ (with the fake host, as the built page).
// page.evaluate can then import('/src/...') and gets the very modules the page runs on.
// `prelude`, module code, runs before the page's own start.
export async function openSourcePage(page, { prelude = '' } = {}) {
  await page.route(`${PAGE_ORIGIN}/src/**`, (route) => {
    const rel = new URL(route.request().url()).pathname.slice('/src/'.length);
    const file = join(PAGE_SRC, rel);
    if (!file.startsWith(PAGE_SRC) || !existsSync(file)) return route.fulfill({ status: 404, body: 'not found' });
    return route.fulfill({ status: 200, contentType: TYPES[extname(file)] || 'application/octet-stream', body: readFileSync(file) });
  });
  await page.route(`${PAGE_ORIGIN}/source.html`, (route) => route.fulfill({
    status: 200,
    contentType: 'text/html',
    body: '<!doctype html><html lang="en"><head><meta charset="UTF-8"><link rel="stylesheet" href="/src/styles/main.css">'
      + (prelude ? `<script type="module">${prelude}</script>` : '')
      + '<script type="module" src="/src/main.js"></script></head><body><div id="app"></div></body></html>',
  }));
  await page.addInitScript(() => localStorage.setItem('lumarelloFirstRunSeen', '1'));
  await page.goto(`${PAGE_ORIGIN}/source.html`);
  await page.waitForFunction(() => document.getElementById('app')?.childElementCount > 0);
}
