// The real program in the XFCE session, laid out as `cmake --install` lays it (the program and,
// beside it in ../lib, the part its engine loads into the page's process) where the test user may
// run it, and run as that user with WebDriver attached.
import { chmodSync, chownSync, copyFileSync, existsSync, mkdirSync, readdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { BINARY, startApp as startProgram } from '../../e2e/lib/app.js';
import { installProgram } from '../../e2e-wayland/lib/session.js';

function installPageProcessPart(session) {
  const from = join(dirname(dirname(BINARY)), 'lib/lumarello/page-process');
  if (!existsSync(from)) return;
  const to = join(session.root, 'lib/lumarello/page-process');
  mkdirSync(to, { recursive: true });
  for (const name of readdirSync(from)) copyFileSync(join(from, name), join(to, name));
  for (let path = to; path !== session.root; path = dirname(path)) chownSync(path, session.user.uid, session.user.gid);
  for (const name of readdirSync(to)) {
    chownSync(join(to, name), session.user.uid, session.user.gid);
    chmodSync(join(to, name), 0o755);
  }
}

export async function startApp(session, { args = [], env = {} } = {}) {
  const binary = installProgram(session, BINARY);
  installPageProcessPart(session);
  const as = { uid: session.user.uid, gid: session.user.gid, cwd: session.home };
  return startProgram({ env: session.env }, { env: {} }, { binary, env, args, as });
}
