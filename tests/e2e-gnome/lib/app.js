// The real program in the GNOME session, from the session's own prefix, run as the test user with
// WebDriver attached.
import { join } from 'node:path';
import { startApp as startProgram } from '../../e2e/lib/app.js';
import { desktop } from '../../e2e/lib/desktop.js';
import { gnomeDevices } from './input.js';

export async function startApp(session, { env = {}, args = [] } = {}) {
  const binary = join(session.prefix, 'bin/lumarello');
  const as = { uid: session.user.uid, gid: session.user.gid, cwd: session.home };
  const app = await startProgram({ env: session.env }, { env: {} }, { binary, env, args, as });
  // The program's main window as GNOME holds it, or null while none is shown.
  app.window = async () => (await session.shell.windowsOf(app.proc.pid)).find((w) => w.shown && w.title === 'Lumarello') ?? null;
  // The user's hands on the page: the session's virtual pointer and keyboard.
  app.hands = desktop(session, app, gnomeDevices(session, app));
  return app;
}
