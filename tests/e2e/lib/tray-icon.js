// The program's icon as a tray host shows it, found by its colours in a picture of the host's bar.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';

// The compiled-in 16 x 16 RGBA icon.
export function compiledIcon() {
  const rgba = readFileSync(new URL('../../../config/app_icon_pixels.inc', import.meta.url), 'utf8').match(/\d+/g).map(Number);
  assert.equal(rgba.length, 16 * 16 * 4);
  return rgba;
}

// The bar's pixels that show the icon: not the bar's background, and of a colour the icon has
// (within a little, since the tray scales the icon to its size). Their count and bounding box.
// `picture` is {width, height, rgba}.
export function iconPixels(picture, icon, background = [0x20, 0x20, 0x20]) {
  const colours = [];
  for (let i = 0; i < 256; i++) if (icon[i * 4 + 3] === 255) colours.push(icon.slice(i * 4, i * 4 + 3));
  const near = (a, b, d) => a.every((v, k) => Math.abs(v - b[k]) <= d);
  let count = 0;
  const box = { left: Infinity, top: Infinity, right: -1, bottom: -1 };
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const px = Array.from(picture.rgba.subarray((y * picture.width + x) * 4, (y * picture.width + x) * 4 + 3));
      if (near(px, background, 6) || !colours.some((c) => near(px, c, 12))) continue;
      count += 1;
      Object.assign(box, { left: Math.min(box.left, x), top: Math.min(box.top, y), right: Math.max(box.right, x), bottom: Math.max(box.bottom, y) });
    }
  }
  return { count, box };
}
