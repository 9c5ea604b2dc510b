// A known picture on the X session's root window, so that a capture can be checked pixel by pixel.
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { encodePng, decodePng } from './png.js';
import { startSession, waitFor } from './x11.js';

function hash(a, b) {
  let h = Math.imul(a, 73856093) ^ Math.imul(b, 19349663);
  h = Math.imul(h ^ (h >>> 13), 0x5bd1e995);
  return (h ^ (h >>> 15)) >>> 0;
}

// 40 x 40 blocks of distinct colours with a little noise in every pixel, so that a crop shifted
// by one pixel shows. Every channel stays within 30..220: no pure white, no pure red or blue and
// none of the editor's decoration colours can come from the picture itself.
export function knownColour(x, y) {
  const h = hash(Math.floor(x / 40) + 1, Math.floor(y / 40) + 7);
  const n = hash(x + 1000, y + 3) & 15;
  return [30 + (h & 0xff) % 176 + n, 30 + ((h >>> 8) & 0xff) % 176 + ((n * 3) & 15), 30 + ((h >>> 16) & 0xff) % 176 + ((n * 5) & 15)];
}

export function knownPicture(width, height) {
  const data = new Uint8Array(width * height * 4);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = knownColour(x, y);
      data.set([r, g, b, 255], (y * width + x) * 4);
    }
  }
  return { width, height, data };
}

// The root window's pixels as the X server holds them now.
export function readRoot(session) {
  const bytes = execFileSync('import', ['-window', 'root', 'png:-'], { env: session.env, maxBuffer: 1 << 28 });
  const { width, height, rgba } = decodePng(bytes);
  return { width, height, data: rgba };
}

// The pixel at (x, y) of a {width, height, data} picture as [r, g, b, a].
export function pixelAt(picture, x, y) {
  const i = (y * picture.width + x) * 4;
  return Array.from(picture.data.subarray(i, i + 4));
}

// Sets the picture as the root window's background and waits until the screen shows it; done
// before any window covers the screen.
export async function paintRoot(session, picture) {
  const dir = mkdtempSync(join(tmpdir(), 'lumarello-root-'));
  const file = join(dir, 'root.png');
  try {
    writeFileSync(file, encodePng(picture.width, picture.height, picture.data));
    // display sets the background and leaves; it reports failure even when it worked, so the
    // screen itself is what counts.
    spawnSync('display', ['-window', 'root', file], { env: session.env, stdio: 'ignore' });
    await waitFor(() => {
      const shown = readRoot(session);
      return [[0, 0], [picture.width >> 1, picture.height >> 1], [picture.width - 1, picture.height - 1]]
        .every(([x, y]) => pixelAt(shown, x, y).join() === pixelAt(picture, x, y).join());
    }, { what: 'the known picture on the root window' });
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
}

// A session whose screen shows the known picture, for the files that capture it.
export async function knownScreenSession(screen) {
  const session = await startSession(screen);
  try {
    await paintRoot(session, knownPicture(screen.width, screen.height));
  } catch (error) {
    await session.stop();
    throw error;
  }
  return session;
}
