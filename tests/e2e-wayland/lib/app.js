// The real program in the Wayland session, run as the test user with WebDriver attached.
import { copyFileSync } from 'node:fs';
import { join, dirname } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startApp as startProgram } from '../../e2e/lib/app.js';
import { installProgram } from './session.js';

const here = dirname(fileURLToPath(import.meta.url));
const BINARY = process.env.LUMARELLO_BINARY || join(here, '../../../build/host/lumarello');
const MEMCHECK_SUPPRESSIONS = join(here, 'memcheck.supp');

// `valgrind` names a log file: the program then runs under valgrind's memcheck, which writes
// every invalid read, write and free there (uninitialised values, leaks and the web engine's
// own processes are left out: the log is about the host's use of memory it let go).
export async function startApp(session, { env = {}, args = [], webdriver = true, valgrind = null } = {}) {
  const program = installProgram(session, BINARY);
  const as = { uid: session.user.uid, gid: session.user.gid, cwd: session.root };
  let [binary, argv] = [program, args];
  if (valgrind) {
    // Beside the program, where the test user may read it.
    const suppressions = join(session.bin, 'memcheck.supp');
    copyFileSync(MEMCHECK_SUPPRESSIONS, suppressions);
    binary = '/usr/bin/valgrind';
    argv = ['--tool=memcheck', '--undef-value-errors=no', '--leak-check=no', '--error-limit=no',
      `--suppressions=${suppressions}`, `--log-file=${valgrind}`, program, ...args];
  }
  const app = await startProgram({ env: session.env }, { env: {} }, { binary, env, args: argv, as, webdriver });
  // The program's window as sway holds it, or null while it is hidden.
  app.window = () => session.windows().find((w) => w.pid === app.proc.pid && w.name === 'Lumarello') ?? null;
  return app;
}
