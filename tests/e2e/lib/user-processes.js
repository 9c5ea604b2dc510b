// The processes of a session that belongs to a test user: each started as that user with the
// session's environment, its output kept for a failure's message, all stopped together.
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from './x11.js';

// `env` is read at each start, so what the session adds to it later (its bus, its display)
// reaches the processes started after that.
export function userProcesses(user, env, cwd) {
  const children = [];
  const logs = {};
  return {
    logs,
    run(name, command, args, extra = {}) {
      const child = spawn(command, args, { env: { ...env, ...extra }, uid: user.uid, gid: user.gid, cwd, stdio: ['ignore', 'pipe', 'pipe'] });
      logs[name] = '';
      const keep = (d) => { logs[name] = (logs[name] + d).slice(-20000); };
      child.stdout.on('data', keep);
      child.stderr.on('data', keep);
      children.push(child);
      return child;
    },
    // Throws, with what the process said last, once it has exited.
    alive(child, name) {
      if (child.exitCode !== null || child.signalCode !== null) throw new Error(`${name} exited (${child.exitCode ?? child.signalCode}): ${logs[name].trim().slice(-2000)}`);
    },
    // Children before their parents' services: the last started stops first.
    async stop() {
      for (const child of [...children].reverse()) {
        if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
      }
      const end = Date.now() + 3000;
      while (children.some((c) => c.exitCode === null && c.signalCode === null) && Date.now() < end) await sleep(50);
      for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    },
  };
}

// Starts the session's bus from the configuration `config` (written into `root`) and returns its
// address.
export async function startUserBus(processes, root, config) {
  const file = join(root, 'bus.conf');
  writeFileSync(file, config);
  const bus = processes.run('dbus-daemon', 'dbus-daemon', [`--config-file=${file}`, '--nofork', '--print-address=1']);
  return waitFor(() => {
    processes.alive(bus, 'dbus-daemon');
    return processes.logs['dbus-daemon'].split('\n').find((l) => l.startsWith('unix:'))?.trim();
  }, { what: 'the session bus' });
}
