// The PHP test upload endpoint (tests/e2e/upload-endpoint) under `php -S` on a free loopback port.
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { freePort } from './ports.js';
import { waitFor } from './x11.js';

const ENDPOINT_DIR = join(dirname(fileURLToPath(import.meta.url)), '../upload-endpoint');

export async function startEndpoint({ token }) {
  const data = mkdtempSync(join(tmpdir(), 'lumarello-endpoint-'));
  const port = await freePort();
  const origin = `http://127.0.0.1:${port}`;
  const proc = spawn('php', ['-S', `127.0.0.1:${port}`, 'router.php'], {
    cwd: ENDPOINT_DIR,
    env: { ...process.env, LUMARELLO_UPLOAD_TOKEN: token, LUMARELLO_ENDPOINT_DATA: data },
    stdio: 'ignore',
  });
  // The data folder in the answer tells this server from another that took the port meanwhile.
  await waitFor(async () => {
    if (proc.exitCode !== null) throw new Error(`php -S exited with ${proc.exitCode}`);
    const response = await fetch(`${origin}/health`);
    return response.ok && (await response.json()).data === data;
  }, { what: 'the upload endpoint' });
  return {
    origin,
    // The base address of a run: its requests are tagged with the run's name in the log.
    base: (run) => `${origin}/run/${encodeURIComponent(run)}`,
    received: async (run) => (await fetch(`${origin}/received?run=${encodeURIComponent(run)}`)).json(),
    async stop() {
      if (proc.exitCode === null) {
        const ended = new Promise((resolve) => proc.once('exit', resolve));
        proc.kill('SIGTERM');
        await ended;
      }
      rmSync(data, { recursive: true, force: true });
    },
  };
}
