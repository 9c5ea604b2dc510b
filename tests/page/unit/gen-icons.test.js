import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { encodePng, encodeIco, renderCrisp, renderLogo, trayIconsInclude, windowIconInclude, crispLayout } from '../../../tools/gen-icons.mjs';

const root = new URL('../../../', import.meta.url);

// Reads a PNG's chunks (checking the signature) and gives its header and decoded RGBA rows.
function decodePng(bytes) {
  assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  const chunks = [];
  for (let at = 8; at < bytes.length;) {
    const length = bytes.readUInt32BE(at);
    chunks.push({ type: bytes.toString('ascii', at + 4, at + 8), data: bytes.subarray(at + 8, at + 8 + length) });
    at += 12 + length;
  }
  const ihdr = chunks[0].data;
  const header = { width: ihdr.readUInt32BE(0), height: ihdr.readUInt32BE(4), depth: ihdr[8], colour: ihdr[9], interlace: ihdr[12] };
  const raw = inflateSync(Buffer.concat(chunks.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const stride = header.width * 4;
  const pixels = Buffer.alloc(stride * header.height);
  for (let y = 0; y < header.height; y++) {
    const filter = raw[y * (stride + 1)];
    assert.ok(filter === 0 || filter === 1, 'only None and Sub rows are written');
    for (let i = 0; i < stride; i++) {
      const left = filter === 1 && i >= 4 ? pixels[y * stride + i - 4] : 0;
      pixels[y * stride + i] = (raw[y * (stride + 1) + 1 + i] + left) & 0xff;
    }
  }
  return { header, types: chunks.map((c) => c.type), pixels };
}

test('the PNG writer round-trips RGBA pixels through a plain decoder', () => {
  const rgba = Buffer.from(Array.from({ length: 3 * 2 * 4 }, (_, i) => (i * 37 + 11) % 256));
  const { header, types, pixels } = decodePng(encodePng(3, 2, rgba));
  assert.deepEqual(header, { width: 3, height: 2, depth: 8, colour: 6, interlace: 0 });
  assert.deepEqual(types, ['IHDR', 'IDAT', 'IEND']);
  assert.deepEqual(pixels, rgba);
});

test('the committed icons have their sizes and the window icon pixels match the generator', () => {
  const files = [
    ['page/assets/lumarello-icon.png', 512], ['icons/16x16.png', 16], ['icons/22x22.png', 22], ['icons/24x24.png', 24],
    ['icons/32x32.png', 32], ['icons/44x44.png', 44], ['icons/48x48.png', 48], ['icons/128x128.png', 128],
    ['icons/128x128@2x.png', 256], ['icons/256x256.png', 256], ['icons/icon.png', 512],
  ];
  for (const [path, size] of files) {
    const { header } = decodePng(readFileSync(new URL(path, root)));
    assert.deepEqual([header.width, header.height, header.colour, header.interlace], [size, size, 6, 0], path);
  }
  const ico = readFileSync(new URL('icons/icon.ico', root));
  assert.deepEqual([ico.readUInt16LE(0), ico.readUInt16LE(2)], [0, 1]);
  assert.ok(ico.readUInt16LE(4) > 0);

  const include = readFileSync(new URL('config/app_icon_pixels.inc', root), 'utf8');
  assert.equal(include, windowIconInclude(renderCrisp(16)));
  assert.equal(readFileSync(new URL('config/tray_icon_pixels.inc', root), 'utf8'), trayIconsInclude());
  const values = include.split(',').map((v) => Number(v.trim()));
  assert.equal(values.length, 1024);
  assert.ok(values.every((v) => Number.isInteger(v) && v >= 0 && v <= 255));
  for (let p = 0; p < 256; p++) assert.equal(values[p * 4 + 3], p < 16 || p >= 240 ? 242 : 255, `pixel ${p}`);
});

test('the ICO directory points at each embedded PNG', () => {
  const images = [16, 256].map((size) => ({ size, png: encodePng(size, size, Buffer.alloc(size * size * 4, 200)) }));
  const ico = encodeIco(images);
  images.forEach(({ size, png }, i) => {
    const entry = 6 + 16 * i;
    assert.equal(ico[entry], size === 256 ? 0 : size);
    const length = ico.readUInt32LE(entry + 8);
    const offset = ico.readUInt32LE(entry + 12);
    assert.deepEqual(ico.subarray(offset, offset + length), png);
  });
});

test('the small sizes are drawn on their pixel grid: the frame and the bolt are whole pixels, at one and two times', () => {
  for (const size of [16, 22, 24]) {
    const { frame, boltMask } = crispLayout(size);
    for (const scale of [1, 2]) {
      const n = size * scale;
      const { pixels } = decodePng(readFileSync(new URL(`icons/${n}x${n}.png`, root)));
      assert.deepEqual(pixels, renderCrisp(size, scale), `icons/${n}x${n}.png is the drawing`);
      // Along the frame's top edge, away from the round corners, every pixel is either wholly
      // the frame's colour or wholly background: no pixel is half covered.
      const at = (x, y) => Array.from(pixels.subarray((y * n + x) * 4, (y * n + x) * 4 + 3));
      for (let x = (frame.min + frame.radius) * scale; x < (frame.gap) * scale; x++) {
        const above = at(x, frame.min * scale - 1);
        const stroke = at(x, frame.min * scale);
        const inside = at(x, (frame.min + frame.stroke) * scale);
        assert.ok(stroke[2] > 200 && above[2] < 80 && inside[2] < 80, `${n} px at column ${x}: ${above} / ${stroke} / ${inside}`);
      }
      // The bolt is whole pixels of its colour, at both densities.
      for (let i = 0; i < n * n; i++) {
        const [x, y] = [i % n, Math.floor(i / n)];
        if (boltMask[Math.floor(y / scale) * size + Math.floor(x / scale)]) assert.deepEqual(at(x, y), [66, 220, 255], `${n} px bolt at ${x},${y}`);
      }
    }
  }
  // The 32 px logo scaled to 16 has half-covered pixels along the same edge: the check above can fail.
  const scaled = renderLogo(16);
  const partial = [];
  for (let x = 4; x < 7; x++) partial.push(scaled[(2 * 16 + x) * 4 + 2]);
  assert.ok(partial.some((b) => b > 80 && b < 200), `scaled edge: ${partial}`);
});
