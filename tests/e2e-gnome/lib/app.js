// The real program in the GNOME session, installed as a user installs it (`cmake --install`, so
// that GNOME reads its desktop entry and icons) and run as the test user with WebDriver attached.
import { execFileSync } from 'node:child_process';
import { chownSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { startApp as startProgram } from '../../e2e/lib/app.js';
import { desktop } from '../../e2e/lib/desktop.js';
import { gnomeDevices } from './input.js';

const BUILD = process.env.LUMARELLO_BUILD_DIR || new URL('../../../build', import.meta.url).pathname;
const CMAKE = process.env.CMAKE_COMMAND || 'cmake';

function install(session) {
  const program = join(session.prefix, 'bin/lumarello');
  if (!existsSync(program)) {
    execFileSync(CMAKE, ['--install', BUILD, '--prefix', session.prefix], { stdio: 'pipe' });
    execFileSync('chown', ['-R', `${session.user.uid}:${session.user.gid}`, session.prefix]);
    chownSync(session.prefix, session.user.uid, session.user.gid);
  }
  return program;
}

export async function startApp(session, { env = {}, args = [] } = {}) {
  const binary = install(session);
  const as = { uid: session.user.uid, gid: session.user.gid, cwd: session.home };
  const app = await startProgram({ env: session.env }, { env: {} }, { binary, env, args, as });
  // The program's main window as GNOME holds it, or null while none is shown.
  app.window = async () => (await session.shell.windowsOf(app.proc.pid)).find((w) => w.shown && w.title === 'Lumarello') ?? null;
  // The user's hands on the page: the session's virtual pointer and keyboard.
  app.hands = desktop(session, app, gnomeDevices(session, app));
  return app;
}
