// The real program in the Wayland session, run as the test user with WebDriver attached.
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp as startProgram } from '../../e2e/lib/app.js';
import { installProgram } from './session.js';

const here = dirname(fileURLToPath(import.meta.url));
const BINARY = process.env.LUMARELLO_BINARY || join(here, '../../../build/host/lumarello');

export async function startApp(session, { env = {}, args = [] } = {}) {
  const binary = installProgram(session, BINARY);
  const as = { uid: session.user.uid, gid: session.user.gid, cwd: session.root };
  const app = await startProgram({ env: session.env }, { env: {} }, { binary, env, args, as });
  // The program's window as sway holds it, or null while it is hidden.
  app.window = () => session.windows().find((w) => w.pid === app.proc.pid && w.name === 'Lumarello') ?? null;
  return app;
}
