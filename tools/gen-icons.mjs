// Draws the Lumarello logo and writes every icon the program ships: the page icon, the
// packaging icons under icons/, and the 16 x 16 window icon and the tray icon's pixels at each
// size that config/ compiles in.
// No dependencies: shapes are drawn as signed distance fields (one pixel of anti-aliasing at
// every size) and PNGs are written with node:zlib. Run from the repository root:
//   node tools/gen-icons.mjs
import { deflateSync } from 'node:zlib';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const ROOT = join(dirname(fileURLToPath(import.meta.url)), '..');
const DESIGN = 512; // the logo is laid out on a 512 x 512 grid and scaled to each size

// ---------------------------------------------------------------------------------------------
// Geometry: signed distances in design units (negative inside).

function segmentDistance(px, py, ax, ay, bx, by) {
  const vx = bx - ax;
  const vy = by - ay;
  const len2 = vx * vx + vy * vy;
  const t = len2 === 0 ? 0 : Math.max(0, Math.min(1, ((px - ax) * vx + (py - ay) * vy) / len2));
  return Math.hypot(px - ax - t * vx, py - ay - t * vy);
}

function polylineDistance(px, py, points) {
  let best = Infinity;
  for (let i = 1; i < points.length; i++) {
    const d = segmentDistance(px, py, points[i - 1][0], points[i - 1][1], points[i][0], points[i][1]);
    if (d < best) best = d;
  }
  return best;
}

// Even-odd inside test and distance to the outline.
function polygonDistance(px, py, points) {
  let inside = false;
  let best = Infinity;
  for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
    const [xi, yi] = points[i];
    const [xj, yj] = points[j];
    if ((yi > py) !== (yj > py) && px < ((xj - xi) * (py - yi)) / (yj - yi) + xi) inside = !inside;
    const d = segmentDistance(px, py, xi, yi, xj, yj);
    if (d < best) best = d;
  }
  return inside ? -best : best;
}

// One corner bracket of the rounded frame: a leg along one side, a quarter arc, a leg along
// the other side. (cx, cy) is the arc's centre, (sx, sy) the outward direction of the corner.
function bracketPath(cx, cy, sx, sy, radius, leg) {
  const points = [];
  points.push([cx + sx * radius, cy - sy * leg]);
  const steps = 24;
  for (let i = 0; i <= steps; i++) {
    const a = (Math.PI / 2) * (i / steps);
    points.push([cx + sx * radius * Math.cos(a), cy + sy * radius * Math.sin(a)]);
  }
  points.push([cx - sx * leg, cy + sy * radius]);
  return points;
}

// ---------------------------------------------------------------------------------------------
// The design.

const NAVY_CENTRE = [16, 31, 52];
const NAVY_EDGE = [6, 11, 21];
const CYAN = [52, 222, 255];
const VIOLET = [146, 96, 255];
const PINK_RED = [255, 59, 107];
const BOLT = [66, 220, 255];

const FRAME_MIN = 84;
const FRAME_MAX = DESIGN - 84;
const FRAME_RADIUS = 64;
const FRAME_LEG = 62;
const FRAME_WIDTH = 24;

const BRACKETS = [
  bracketPath(FRAME_MIN + FRAME_RADIUS, FRAME_MIN + FRAME_RADIUS, -1, -1, FRAME_RADIUS, FRAME_LEG),
  bracketPath(FRAME_MAX - FRAME_RADIUS, FRAME_MIN + FRAME_RADIUS, 1, -1, FRAME_RADIUS, FRAME_LEG),
  bracketPath(FRAME_MAX - FRAME_RADIUS, FRAME_MAX - FRAME_RADIUS, 1, 1, FRAME_RADIUS, FRAME_LEG),
  bracketPath(FRAME_MIN + FRAME_RADIUS, FRAME_MAX - FRAME_RADIUS, -1, 1, FRAME_RADIUS, FRAME_LEG),
];

const BOLT_POLYGON = [
  [296, 118], [178, 282], [246, 282], [214, 398], [336, 226], [266, 226], [314, 118],
];

const DOT = { x: 356, y: 156, r: 21 };
const GRID_STEP = 32;
const GRID_DOT = 2.2;

function mix(a, b, t) {
  return [a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t];
}

// Straight-alpha "over" of a colour with coverage a onto an opaque pixel.
function over(dst, colour, a) {
  if (a <= 0) return;
  const k = Math.min(1, a);
  dst[0] += (colour[0] - dst[0]) * k;
  dst[1] += (colour[1] - dst[1]) * k;
  dst[2] += (colour[2] - dst[2]) * k;
}

// Coverage of a shape whose signed distance is d (design units) at scale px per unit.
function coverage(d, scale) {
  return Math.max(0, Math.min(1, 0.5 - d * scale));
}

function glow(d, radius) {
  return d <= 0 ? 1 : Math.exp(-d / radius);
}

function shadePixel(x, y, scale) {
  // Background: navy, lighter towards the centre, with a faint dot grid.
  const r = Math.hypot(x - DESIGN / 2, y - DESIGN / 2) / (DESIGN * 0.72);
  const px = mix(NAVY_CENTRE, NAVY_EDGE, Math.min(1, r));
  const gx = Math.round(x / GRID_STEP) * GRID_STEP;
  const gy = Math.round(y / GRID_STEP) * GRID_STEP;
  over(px, [120, 170, 210], 0.16 * coverage(Math.hypot(x - gx, y - gy) - GRID_DOT, scale));

  // Frame brackets, shading from cyan at the top left to violet at the bottom right.
  let frame = Infinity;
  for (const path of BRACKETS) frame = Math.min(frame, polylineDistance(x, y, path) - FRAME_WIDTH / 2);
  const t = Math.max(0, Math.min(1, (x + y - 2 * FRAME_MIN) / (2 * (FRAME_MAX - FRAME_MIN))));
  const frameColour = mix(CYAN, VIOLET, t);
  over(px, frameColour, 0.22 * glow(frame, 14));
  over(px, frameColour, coverage(frame, scale));

  // The bolt with a soft glow.
  const bolt = polygonDistance(x, y, BOLT_POLYGON);
  over(px, BOLT, 0.3 * glow(bolt, 18));
  over(px, BOLT, coverage(bolt, scale));
  over(px, [225, 250, 255], 0.55 * coverage(bolt + 7, scale)); // a light core

  // The pink-red dot at the upper right, inside the frame.
  const dot = Math.hypot(x - DOT.x, y - DOT.y) - DOT.r;
  over(px, PINK_RED, 0.3 * glow(dot, 10));
  over(px, PINK_RED, coverage(dot, scale));
  return px;
}

// Renders the logo at size x size, sampling each pixel on a 3 x 3 grid.
export function renderLogo(size) {
  const scale = size / DESIGN;
  const out = Buffer.alloc(size * size * 4);
  const n = 3;
  for (let py = 0; py < size; py++) {
    for (let px = 0; px < size; px++) {
      let rr = 0;
      let gg = 0;
      let bb = 0;
      for (let sy = 0; sy < n; sy++) {
        for (let sx = 0; sx < n; sx++) {
          const c = shadePixel((px + (sx + 0.5) / n) / scale, (py + (sy + 0.5) / n) / scale, scale * n);
          rr += c[0];
          gg += c[1];
          bb += c[2];
        }
      }
      const o = (py * size + px) * 4;
      out[o] = Math.round(rr / (n * n));
      out[o + 1] = Math.round(gg / (n * n));
      out[o + 2] = Math.round(bb / (n * n));
      out[o + 3] = 255;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// The small sizes, drawn on their own pixel grid. Scaled down, the design's strokes fall between
// pixels and blur; here every straight edge lies on a pixel boundary of the small size (and so of
// its double too), the frame is one pixel wide, and the glows and the dot grid, which only blur at
// this size, are left out. Only the bolt's slanted edges and the round corners are smoothed.
export const CRISP_SIZES = [16, 22, 24];

// The design laid onto a size x size grid, in pixels of that size.
export function crispLayout(size) {
  const k = size / DESIGN;
  const snap = (v) => Math.round(v * k);
  const outer = snap(FRAME_MIN - FRAME_WIDTH / 2);
  const stroke = Math.max(1, snap(FRAME_WIDTH));
  const gap = snap(FRAME_MIN + FRAME_RADIUS + FRAME_LEG); // where a bracket's leg ends
  const bolt = BOLT_POLYGON.map(([x, y]) => [Math.round(x * k * 2) / 2, snap(y)]);
  const boltMask = boltPixels(bolt, size);
  const side = Math.max(2, snap(2 * DOT.r));
  const frameInside = [outer + stroke, size - outer - stroke];
  const dot = dotPlace(snap(DOT.x) - side / 2, snap(DOT.y) - side / 2, side, frameInside, boltMask, size);
  return {
    frame: { min: outer, max: size - outer, stroke, radius: Math.max(1, snap(FRAME_RADIUS + FRAME_WIDTH / 2)), gap },
    boltMask,
    dot,
  };
}

// The dot at the design's place, or the nearest place to its right or below it that keeps a
// pixel's room from the bolt, inside the frame.
function dotPlace(x0, y0, side, [lo, hi], boltMask, size) {
  const clear = (x, y) => {
    for (let yy = y - 1; yy <= y + side; yy++) {
      for (let xx = x - 1; xx <= x + side; xx++) if (boltMask[yy * size + xx]) return false;
    }
    return true;
  };
  for (let d = 0; d < size; d++) {
    for (let dy = 0; dy <= d; dy++) {
      const x = Math.round(x0) + d - dy;
      const y = Math.round(y0) + dy;
      if (x >= lo && y >= lo && x + side <= hi && y + side <= hi && clear(x, y)) return { x, y, side };
    }
  }
  throw new Error(`no room for the dot at ${size} px`);
}

// The bolt as whole pixels: a pixel belongs to it when the outline, widened by a third of a pixel
// so that its slanted strokes stay two pixels thick, covers at least half of it.
const BOLT_WIDENING = 0.3;
function boltPixels(bolt, size) {
  const mask = new Uint8Array(size * size);
  const m = 8;
  for (let y = 0; y < size; y++) {
    for (let x = 0; x < size; x++) {
      let hits = 0;
      for (let sy = 0; sy < m; sy++) {
        for (let sx = 0; sx < m; sx++) {
          if (polygonDistance(x + (sx + 0.5) / m, y + (sy + 0.5) / m, bolt) <= BOLT_WIDENING) hits++;
        }
      }
      mask[y * size + x] = hits * 2 >= m * m ? 1 : 0;
    }
  }
  // A stroke that steps only diagonally reads as dots: join such steps along the slant.
  for (let y = 0; y + 1 < size; y++) {
    for (let x = 1; x < size; x++) {
      const at = (xx, yy) => mask[yy * size + xx];
      if (at(x, y) && at(x - 1, y + 1) && !at(x - 1, y) && !at(x, y + 1)) mask[(y + 1) * size + x] = 1;
    }
  }
  return mask;
}

// Signed distance to a box [x0, x1] x [y0, y1] with corner radius r (negative inside).
function roundedBoxDistance(x, y, x0, y0, x1, y1, r) {
  const qx = Math.abs(x - (x0 + x1) / 2) - ((x1 - x0) / 2 - r);
  const qy = Math.abs(y - (y0 + y1) / 2) - ((y1 - y0) / 2 - r);
  return Math.hypot(Math.max(qx, 0), Math.max(qy, 0)) + Math.min(Math.max(qx, qy), 0) - r;
}

function crispColour(layout, size, x, y) {
  const { frame, bolt, dot } = layout;
  const r = Math.hypot(x - size / 2, y - size / 2) / (size * 0.72);
  const px = mix(NAVY_CENTRE, NAVY_EDGE, Math.min(1, r));
  const outerD = roundedBoxDistance(x, y, frame.min, frame.min, frame.max, frame.max, frame.radius);
  const innerD = roundedBoxDistance(x, y, frame.min + frame.stroke, frame.min + frame.stroke, frame.max - frame.stroke,
    frame.max - frame.stroke, Math.max(0, frame.radius - frame.stroke));
  const inGap = (v) => v >= frame.gap && v < size - frame.gap;
  if (outerD <= 0 && innerD > 0 && !inGap(x) && !inGap(y)) {
    const t = Math.max(0, Math.min(1, (x + y - 2 * frame.min) / (2 * (frame.max - frame.min))));
    return mix(CYAN, VIOLET, t);
  }
  if (layout.boltMask[Math.floor(y) * size + Math.floor(x)]) return BOLT;
  if (roundedBoxDistance(x, y, dot.x, dot.y, dot.x + dot.side, dot.y + dot.side, dot.side * 0.3) <= 0) return PINK_RED;
  return px;
}

// The size x size drawing at `scale` times its size (1, or 2 for a screen of double density),
// each pixel the mean of 4 x 4 samples.
export function renderCrisp(size, scale = 1) {
  const layout = crispLayout(size);
  const n = size * scale;
  const out = Buffer.alloc(n * n * 4);
  const m = 4;
  for (let py = 0; py < n; py++) {
    for (let px = 0; px < n; px++) {
      const sum = [0, 0, 0];
      for (let sy = 0; sy < m; sy++) {
        for (let sx = 0; sx < m; sx++) {
          const c = crispColour(layout, size, (px + (sx + 0.5) / m) / scale, (py + (sy + 0.5) / m) / scale);
          for (let i = 0; i < 3; i++) sum[i] += c[i];
        }
      }
      const o = (py * n + px) * 4;
      for (let i = 0; i < 3; i++) out[o + i] = Math.round(sum[i] / (m * m));
      out[o + 3] = 255;
    }
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// PNG and ICO.

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(buffer) {
  let c = 0xffffffff;
  for (const byte of buffer) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const tail = Buffer.alloc(4);
  tail.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, tail]);
}

// 8-bit RGBA, not interlaced, every row with the Sub filter.
export function encodePng(width, height, rgba) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;  // bit depth
  ihdr[9] = 6;  // colour type RGBA
  ihdr[10] = 0; // deflate
  ihdr[11] = 0; // adaptive filtering
  ihdr[12] = 0; // not interlaced
  const stride = width * 4;
  const raw = Buffer.alloc((stride + 1) * height);
  for (let y = 0; y < height; y++) {
    const row = y * (stride + 1);
    raw[row] = 1;
    for (let i = 0; i < stride; i++) {
      const left = i >= 4 ? rgba[y * stride + i - 4] : 0;
      raw[row + 1 + i] = (rgba[y * stride + i] - left) & 0xff;
    }
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(raw, { level: 9 })),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

// An ICO whose images are PNG streams, one per size.
export function encodeIco(images) {
  const header = Buffer.alloc(6);
  header.writeUInt16LE(0, 0);
  header.writeUInt16LE(1, 2);
  header.writeUInt16LE(images.length, 4);
  const entries = [];
  let offset = 6 + 16 * images.length;
  for (const { size, png } of images) {
    const entry = Buffer.alloc(16);
    entry[0] = size >= 256 ? 0 : size;
    entry[1] = size >= 256 ? 0 : size;
    entry[2] = 0; // no palette
    entry[3] = 0;
    entry.writeUInt16LE(1, 4);  // planes
    entry.writeUInt16LE(32, 6); // bits per pixel
    entry.writeUInt32LE(png.length, 8);
    entry.writeUInt32LE(offset, 12);
    offset += png.length;
    entries.push(entry);
  }
  return Buffer.concat([header, ...entries, ...images.map((i) => i.png)]);
}

// The window icon: the 16 px drawing, the top and bottom rows at alpha 242, as
// comma-separated byte values (one row of pixels per line).
export function windowIconInclude(rgba16) {
  const bytes = Buffer.from(rgba16);
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 16; x++) bytes[(y * 16 + x) * 4 + 3] = y === 0 || y === 15 ? 242 : 255;
  }
  const lines = [];
  for (let y = 0; y < 16; y++) lines.push(Array.from(bytes.subarray(y * 64, y * 64 + 64)).join(','));
  return `${lines.join(',\n')}\n`;
}

// The tray icon drawn for each size trays ask for: the small sizes and their doubles, as C++
// arrays of RGBA bytes (rows from the top) and a table of them by size.
export const TRAY_ICONS = CRISP_SIZES.flatMap((size) => [[size, 1], [size, 2]]).sort((a, b) => a[0] * a[1] - b[0] * b[1]);

export function trayIconsInclude() {
  let out = '// Generated by tools/gen-icons.mjs: the tray icon drawn for each size. Do not edit.\n';
  const table = [];
  for (const [size, scale] of TRAY_ICONS) {
    const n = size * scale;
    const rgba = renderCrisp(size, scale);
    const lines = [];
    for (let y = 0; y < n; y++) lines.push(Array.from(rgba.subarray(y * n * 4, (y + 1) * n * 4)).join(','));
    out += `constexpr std::uint8_t kTrayIcon${n}[${n * n * 4}] = {\n${lines.join(',\n')}};\n`;
    table.push(`{${n}, kTrayIcon${n}}`);
  }
  return `${out}constexpr TrayIconPixels kTrayIconPixels[] = {${table.join(', ')}};\n`;
}

function write(relative, bytes) {
  const path = join(ROOT, relative);
  mkdirSync(dirname(path), { recursive: true });
  writeFileSync(path, bytes);
  console.log(`wrote ${relative} (${bytes.length} bytes)`);
}

function main() {
  const cache = new Map();
  const png = (size) => {
    if (!cache.has(size)) cache.set(size, encodePng(size, size, renderLogo(size)));
    return cache.get(size);
  };
  // The small sizes and their doubles are the drawings on the pixel grid.
  for (const [size, scale] of TRAY_ICONS) cache.set(size * scale, encodePng(size * scale, size * scale, renderCrisp(size, scale)));
  write('page/assets/lumarello-icon.png', png(512));
  for (const [size, scale] of TRAY_ICONS) write(`icons/${size * scale}x${size * scale}.png`, png(size * scale));
  write('icons/128x128.png', png(128));
  write('icons/128x128@2x.png', png(256));
  write('icons/256x256.png', png(256));
  write('icons/icon.png', png(512));
  write('icons/icon.ico', encodeIco([16, 24, 32, 48, 64, 256].map((size) => ({ size, png: png(size) }))));
  write('config/app_icon_pixels.inc', windowIconInclude(renderCrisp(16)));
  write('config/tray_icon_pixels.inc', trayIconsInclude());
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) main();
