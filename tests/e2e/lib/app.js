// The real program under a private X session, optionally with WebDriver attached.
import { spawn, execFileSync } from 'node:child_process';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { attach, startDriver } from './webdriver.js';
import { freePort } from './ports.js';
import { waitFor } from './x11.js';

const here = dirname(fileURLToPath(import.meta.url));
export const BINARY = process.env.LUMARELLO_BINARY || join(here, '../../../build/host/lumarello');

// The engine's warning when the automation port is taken; the program then runs on without it.
const INSPECTOR_NOT_STARTED = /Failed to start remote inspector server/;

// `as` runs the program and its driver as another user ({uid, gid, cwd}).
export async function startApp(session, home, options = {}) {
  // Another suite's server may take the port between its choice and the program's bind; the
  // program then starts again on another.
  for (let launch = 1; ; launch++) {
    try {
      return await launchApp(session, home, options);
    } catch (error) {
      if (launch === 3 || !error.inspectorNotStarted) throw error;
    }
  }
}

async function launchApp(session, home, { args = [], env = {}, binary = BINARY, webdriver = true, as = {} } = {}) {
  const inspectorPort = await freePort();
  const fullEnv = {
    ...session.env,
    ...home.env,
    LUMARELLO_AUTOMATION: webdriver ? '1' : '0',
    ...(webdriver ? { WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` } : {}),
    ...env,
  };
  const proc = spawn(binary, args, { env: fullEnv, stdio: ['ignore', 'pipe', 'pipe'], ...as });
  let stderr = '';
  proc.stderr.on('data', (d) => { stderr += d; });
  proc.stdout.on('data', () => {});
  const exited = new Promise((resolve) => proc.on('exit', (code, signal) => resolve({ code, signal })));
  const app = {
    proc,
    env: fullEnv,
    stderr: () => stderr,
    exited,
    page: null,
    driver: null,
    // The main window's X id, once it is mapped (visible) or merely exists.
    windowId({ visible = true } = {}) {
      const flags = visible ? ['--onlyvisible'] : [];
      const ids = execFileSync('xdotool', ['search', ...flags, '--pid', String(proc.pid), '--name', '^Lumarello$'], {
        env: session.env, encoding: 'utf8',
      }).trim().split('\n').filter(Boolean);
      // The tray icon carries the same name; the main window is the large one.
      return ids.find((id) => {
        const m = execFileSync('xdotool', ['getwindowgeometry', id], { env: session.env, encoding: 'utf8' }).match(/Geometry: (\d+)x(\d+)/);
        return m && Number(m[1]) >= 200 && Number(m[2]) >= 200;
      }) || null;
    },
    isVisible() {
      try {
        return Boolean(app.windowId());
      } catch {
        return false;
      }
    },
    async stop() {
      if (app.page) await app.page.close();
      if (app.driver) await app.driver.stop();
      if (proc.exitCode === null && proc.signalCode === null) {
        proc.kill('SIGTERM');
        await Promise.race([exited, new Promise((r) => setTimeout(r, 3000))]);
        if (proc.exitCode === null) proc.kill('SIGKILL');
      }
    },
  };
  if (webdriver) {
    // A driver that connected before the program's inspector was listening can stay stuck;
    // a fresh driver then attaches.
    for (let attempt = 1; ; attempt++) {
      app.driver = await startDriver(fullEnv, as);
      try {
        app.page = await attach(app.driver, `127.0.0.1:${inspectorPort}`);
        break;
      } catch (error) {
        await app.driver.stop();
        app.driver = null;
        const notStarted = INSPECTOR_NOT_STARTED.test(stderr);
        if (attempt === 3 || proc.exitCode !== null || notStarted) {
          await app.stop();
          const failure = new Error(`${error.message}; the program's standard error: ${stderr.trim().slice(-2000)}`);
          failure.inspectorNotStarted = notStarted;
          throw failure;
        }
      }
    }
    await waitFor(async () => (await app.page.exec('return document.readyState')) === 'complete' &&
      (await app.page.exec("return document.getElementById('app')?.childElementCount ?? 0")) > 0, { timeout: 60000, what: 'the page' });
  }
  return app;
}
