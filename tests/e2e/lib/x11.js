// A private X session for one test file: Xvfb, a window manager and, when asked, a tray host.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

function startXvfb(width, height) {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '+extension', 'RANDR'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^(\d+)\n/);
      if (m) resolve({ proc, display: `:${m[1]}` });
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

export async function waitFor(check, { timeout = 15000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

export async function startSession({ width = 1280, height = 900, tray = false, windowManager = true } = {}) {
  const { proc: xvfb, display } = await startXvfb(width, height);
  const env = { ...process.env, DISPLAY: display };
  delete env.WAYLAND_DISPLAY;
  const children = [xvfb];
  const x = (cmd, args) => execFileSync(cmd, args, { env, encoding: 'utf8' });
  if (windowManager) {
    const home = mkdtempSync(join(tmpdir(), 'lumarello-wm-'));
    const wm = spawn('openbox', ['--sm-disable'], { env: { ...env, HOME: home }, stdio: 'ignore' });
    children.push(wm);
    await waitFor(() => x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id'), { what: 'openbox' });
  }
  if (tray) {
    const trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '120', '--height', '24', '--SetDockType', 'true'], {
      env,
      stdio: 'ignore',
    });
    children.push(trayer);
    await waitFor(() => x('xprop', ['-root']).length > 0 && trayHost(x), { what: 'trayer' });
  }
  return {
    display,
    env,
    x,
    async stop() {
      for (const child of children.reverse()) {
        if (child.exitCode === null) child.kill('SIGTERM');
      }
      await sleep(100);
      for (const child of children) if (child.exitCode === null) child.kill('SIGKILL');
    },
  };
}

function trayHost(x) {
  try {
    return !x('xdotool', ['search', '--classname', 'trayer']).trim() ? false : true;
  } catch {
    return false;
  }
}

// A fresh home for the program: XDG folders, Pictures and Downloads.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'lumarello-home-'));
  return {
    home,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_RUNTIME_DIR: home,
    },
    read: (path) => readFileSync(join(home, path), 'utf8'),
    remove: () => rmSync(home, { recursive: true, force: true }),
  };
}
