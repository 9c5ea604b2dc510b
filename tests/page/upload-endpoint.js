// Starts the PHP test upload endpoint (tests/e2e/upload-endpoint) with `php -S` on a free port
// in 18100-18199 for the page tests, and reads back what it received.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const ENDPOINT_DIR = join(here, '../e2e/upload-endpoint');
const FIRST_PORT = 18100;
const PORT_COUNT = 100;

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Resolves true once this server answers, false when the process ends first (port taken) or
// another server answers on the port.
async function waitUntilServing(child, origin, data) {
  let exited = false;
  child.once('exit', () => { exited = true; });
  for (let i = 0; i < 400 && !exited; i++) {
    try {
      const response = await fetch(`${origin}/health`);
      if (response.ok) return (await response.json()).data === data;
    } catch {
      // not listening yet
    }
    await sleep(25);
  }
  return false;
}

// php -S with workers runs them as children; the whole process group goes.
async function stopServer(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  try {
    process.kill(-child.pid, 'SIGTERM');
  } catch {
    child.kill('SIGTERM');
  }
  await ended;
}

export async function startUploadEndpoint({ token = 'test-token' } = {}) {
  const data = mkdtempSync(join(tmpdir(), 'lumarello-upload-endpoint-'));
  const worker = Number(process.env.TEST_PARALLEL_INDEX ?? 0);
  const start = (worker * 13 + Math.floor(Math.random() * PORT_COUNT)) % PORT_COUNT;
  for (let k = 0; k < PORT_COUNT; k++) {
    const port = FIRST_PORT + ((start + k) % PORT_COUNT);
    const origin = `http://127.0.0.1:${port}`;
    const child = spawn('php', ['-S', `127.0.0.1:${port}`, 'router.php'], {
      cwd: ENDPOINT_DIR,
      env: { ...process.env, LUMARELLO_UPLOAD_TOKEN: token, LUMARELLO_ENDPOINT_DATA: data, PHP_CLI_SERVER_WORKERS: '4' },
      stdio: 'ignore',
      detached: true,
    });
    if (await waitUntilServing(child, origin, data)) {
      return {
        origin,
        token,
        // A base address whose requests are tagged with run and answered in the given way.
        // redirect: a status code; to: the address every request but OPTIONS is sent on to.
        base(run, { reply = 'json', delay = 0, cors = '', hold = '', redirect = 0, to = '' } = {}) {
          let path = `/run/${encodeURIComponent(run)}/reply/${reply}`;
          if (delay > 0) path += `/delay/${delay}`;
          if (cors) path += `/cors/${cors}`;
          if (hold) path += `/hold/${encodeURIComponent(hold)}`;
          if (redirect) path += `/redirect/${redirect}/to/${encodeURIComponent(to)}`;
          return origin + path;
        },
        // Lets a request made with the hold option answer.
        async release(hold) {
          await fetch(`${origin}/release?name=${encodeURIComponent(hold)}`);
        },
        async received(run) {
          const response = await fetch(`${origin}/received?run=${encodeURIComponent(run)}`);
          return response.json();
        },
        async stop() {
          await stopServer(child);
          rmSync(data, { recursive: true, force: true });
        },
      };
    }
    await stopServer(child);
  }
  rmSync(data, { recursive: true, force: true });
  throw new Error('no free port for the upload endpoint in 18100-18199');
}

// The page under test is served from a plain http origin; the clipboard and requests to the
// local endpoint need a secure context, so the upload tests' browser treats that origin as one.
export function secureOriginLaunchOptions(launchOptions, origin) {
  return { ...launchOptions, args: [...launchOptions.args, `--unsafely-treat-insecure-origin-as-secure=${origin}`] };
}

export async function grantUploadPermissions(context, origin, { clipboard = true } = {}) {
  const permissions = ['local-network-access'];
  if (clipboard) permissions.push('clipboard-read', 'clipboard-write');
  await context.grantPermissions(permissions, { origin });
}

// Makes a picture in the page and opens it through the file chooser, so it becomes the base image.
export async function openBasePicture(page, width, height, colour) {
  const dataUrl = await page.evaluate(({ width, height, colour }) => {
    const c = document.createElement('canvas');
    c.width = width;
    c.height = height;
    const ctx = c.getContext('2d');
    ctx.fillStyle = colour;
    ctx.fillRect(0, 0, width, height);
    ctx.fillStyle = '#ffffff';
    ctx.fillRect(2, 2, 5, 3);
    return c.toDataURL('image/png');
  }, { width, height, colour });
  await page.setInputFiles('#imageFileInput', {
    name: 'base.png', mimeType: 'image/png', buffer: Buffer.from(dataUrl.split(',')[1], 'base64'),
  });
  await page.waitForFunction(([w, h]) => document.getElementById('status')?.textContent === `${w} x ${h}`, [width, height]);
}
