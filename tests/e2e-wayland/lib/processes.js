// The processes of a desktop session run as its test user: each one's output kept under a name
// for the failure message, and all of them stopped together, last started first.
import { spawn } from 'node:child_process';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const running = (child) => child.exitCode === null && child.signalCode === null;

// `env` is read at each start, so what the session learns later (its display, its bus) reaches
// the processes started after.
export function userProcesses({ user, cwd, env }) {
  const children = [];
  const logs = {};
  return {
    logs,
    // Starts a process, as the test user unless `as` names another ({uid, gid}).
    run(name, command, args, extra = {}, as = user) {
      const child = spawn(command, args, { env: { ...env, ...extra }, uid: as.uid, gid: as.gid, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
      logs[name] = '';
      const keep = (d) => { logs[name] = (logs[name] + d).slice(-20000); };
      child.stdout.on('data', keep);
      child.stderr.on('data', keep);
      children.push(child);
      return child;
    },
    // Throws with the process's last output when it has ended.
    alive(child, name) {
      if (!running(child)) throw new Error(`${name} exited (${child.exitCode ?? child.signalCode}): ${logs[name].trim().slice(-2000)}`);
    },
    async stop() {
      for (const child of [...children].reverse()) if (running(child)) child.kill('SIGTERM');
      const end = Date.now() + 3000;
      while (children.some(running) && Date.now() < end) await sleep(50);
      for (const child of children) if (running(child)) child.kill('SIGKILL');
    },
  };
}

// What every process of a test user's session sees: its own home, runtime and config folders.
export function userEnvironment({ name, home, runtime, config, desktop }) {
  return {
    PATH: '/usr/local/bin:/usr/bin:/bin',
    HOME: home,
    USER: name,
    LANG: 'C.UTF-8',
    XDG_RUNTIME_DIR: runtime,
    XDG_CONFIG_HOME: config,
    XDG_DATA_HOME: join(home, '.local/share'),
    XDG_CACHE_HOME: join(home, '.cache'),
    XDG_CURRENT_DESKTOP: desktop,
    XDG_SESSION_TYPE: 'wayland',
    NO_AT_BRIDGE: '1',
    GTK_A11Y: 'none',
  };
}
