// A private Wayland session for one test file, run as an unprivileged test user (sway refuses
// root): the user's runtime folder, a session bus, headless sway with a known picture as its
// background, PipeWire, xdg-desktop-portal with the wlr backend and the test's own backend, and
// the program with WebKitWebDriver. The test itself stays root and reaches the session over the
// bus socket and loopback.
import { spawn, execFileSync } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { after } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { encodePng } from '../../e2e/lib/png.js';
import { knownPicture } from '../../e2e/lib/screen.js';
import { waitFor } from '../../e2e/lib/x11.js';
import { startPortalBackend, portalFile } from './portal-backend.js';

export const TEST_USER = 'lumarello-wl';
export const isRoot = () => process.getuid?.() === 0;
export const skipUnlessRoot = isRoot() ? false : 'the Wayland session runs as a test user that only root can create and switch to';

// The test user, created when missing; created by another suite at the same moment is fine.
export function testUser() {
  const id = (flag) => Number(execFileSync('id', [flag, TEST_USER], { encoding: 'utf8' }).trim());
  try {
    return { uid: id('-u'), gid: id('-g') };
  } catch {
    try {
      execFileSync('useradd', ['--system', '--no-create-home', '--home-dir', '/nonexistent', '--shell', '/usr/sbin/nologin', TEST_USER], { stdio: 'pipe' });
    } catch (error) {
      if (error.status !== 9) throw error; // 9: the user exists already
    }
    return { uid: id('-u'), gid: id('-g') };
  }
}

export function ownedFolder(path, user) {
  mkdirSync(path, { recursive: true });
  chownSync(path, user.uid, user.gid);
  chmodSync(path, 0o700);
  return path;
}

export function busConfig(runtime, user) {
  // Nothing is activatable: every service the session has is one the suite started itself, so a
  // portal that was not started is absent. Root may connect too, for the test's own backend.
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=${runtime}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="${user.uid}"/>
    <allow user="root"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

// The processes of one session, all run as its user from one folder, each with the tail of its
// output kept under its name; `endAll` ends them, the last started first.
export function userProcesses(user, cwd) {
  const children = [];
  const logs = {};
  const run = (name, command, args, env, { stdin = 'ignore' } = {}) => {
    const child = spawn(command, args, { env, uid: user.uid, gid: user.gid, cwd, stdio: [stdin, 'pipe', 'pipe'] });
    logs[name] = '';
    const keep = (d) => { logs[name] = (logs[name] + d).slice(-20000); };
    child.stdout.on('data', keep);
    child.stderr.on('data', keep);
    children.push(child);
    return child;
  };
  const alive = (child, name) => {
    if (child.exitCode !== null || child.signalCode !== null) throw new Error(`${name} exited (${child.exitCode ?? child.signalCode}): ${logs[name].trim().slice(-2000)}`);
  };
  const endAll = async () => {
    for (const child of [...children].reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    }
    const end = Date.now() + 3000;
    while (children.some((c) => c.exitCode === null && c.signalCode === null) && Date.now() < end) await sleep(50);
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
  };
  return { logs, run, alive, endAll };
}

function swayConfig({ width, height, background, xwayland }) {
  return `output HEADLESS-1 mode ${width}x${height} position 0 0 bg ${background} center #000000
xwayland ${xwayland ? 'enable' : 'disable'}
default_border none
default_floating_border none
focus_on_window_activation focus
`;
}

// Starts the session. `portal: false` leaves xdg-desktop-portal out; `backend` passes options to
// the test's own portal backend (see portal-backend.js); `xwayland` gives the session an X
// server for X11 clients, whose display is then `xDisplay`. `pictureData` (RGBA bytes of
// width x height) replaces the known picture on the output, as a benchmark's busy picture does.
export async function startWaylandSession({ width = 1280, height = 800, portal = true, backend = {}, xwayland = false, pictureData = null } = {}) {
  const user = testUser();
  let portalBackend = null;
  const root = mkdtempSync('/tmp/lumarello-wayland-');
  chownSync(root, user.uid, user.gid);
  chmodSync(root, 0o700);
  const processes = userProcesses(user, root);
  const { logs, alive } = processes;
  const stop = async () => {
    await processes.endAll();
    portalBackend?.stop();
    rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    const runtime = ownedFolder(join(root, 'runtime'), user);
    const home = ownedFolder(join(root, 'home'), user);
    const config = ownedFolder(join(root, 'config'), user);
    const bin = ownedFolder(join(root, 'bin'), user);
    const portals = ownedFolder(join(root, 'portals'), user);
    const picture = knownPicture(width, height);
    const background = join(root, 'background.png');
    writeFileSync(background, encodePng(width, height, pictureData ?? picture.data));
    writeFileSync(join(root, 'bus.conf'), busConfig(runtime, user));
    mkdirSync(join(config, 'sway'), { recursive: true });
    writeFileSync(join(config, 'sway/config'), swayConfig({ width, height, background, xwayland }));
    for (const path of [background, join(root, 'bus.conf'), join(config, 'sway'), join(config, 'sway/config')]) chownSync(path, user.uid, user.gid);

    const env = {
      PATH: '/usr/local/bin:/usr/bin:/bin',
      HOME: home,
      USER: TEST_USER,
      LANG: 'C.UTF-8',
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: config,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_CURRENT_DESKTOP: 'sway',
      XDG_SESSION_TYPE: 'wayland',
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
    };
    const run = (name, command, args, extra = {}) => processes.run(name, command, args, { ...env, ...extra });

    const bus = run('dbus-daemon', 'dbus-daemon', [`--config-file=${join(root, 'bus.conf')}`, '--nofork', '--print-address=1']);
    env.DBUS_SESSION_BUS_ADDRESS = await waitFor(() => {
      alive(bus, 'dbus-daemon');
      return logs['dbus-daemon'].split('\n').find((l) => l.startsWith('unix:'))?.trim();
    }, { what: 'the session bus' });

    const sway = run('sway', 'sway', ['-c', join(config, 'sway/config')], {
      WLR_BACKENDS: 'headless', WLR_RENDERER: 'pixman', WLR_LIBINPUT_NO_DEVICES: '1',
    });
    env.WAYLAND_DISPLAY = await waitFor(() => {
      alive(sway, 'sway');
      return readdirSync(runtime).find((n) => /^wayland-\d+$/.test(n));
    }, { timeout: 60000, what: 'sway' });
    env.SWAYSOCK = await waitFor(() => readdirSync(runtime).filter((n) => n.startsWith('sway-ipc.')).map((n) => join(runtime, n))[0], { what: 'the sway socket' });
    const session = {
      user, env, root, logs, width, height, picture, stop,
      backend: null,
      // Runs a command as the test user inside the session.
      exec: (command, args, options = {}) => execFileSync(command, args, { env, uid: user.uid, gid: user.gid, encoding: 'utf8', ...options }),
      spawn: run,
      // The desktop's windows, as sway lists them.
      windows() {
        const tree = JSON.parse(session.exec('swaymsg', ['-t', 'get_tree', '-r']));
        const found = [];
        const walk = (node) => {
          if (node.pid && (node.type === 'con' || node.type === 'floating_con')) found.push(node);
          for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
        };
        walk(tree);
        return found;
      },
      // What is on the output now (or in a region, with grim's -g), as grim reads it.
      screenshot(path = join(root, `screen-${Date.now()}.png`), options = []) {
        session.exec('grim', [...options, path]);
        return path;
      },
      bin,
    };
    // The background is drawn once swaybg has come up.
    await waitFor(() => session.exec('swaymsg', ['-t', 'get_outputs', '-r']).includes('HEADLESS-1'), { what: 'the output' });
    if (xwayland) {
      // sway hands its clients the X display it started; asked for the same way.
      const file = join(root, 'x-display');
      session.exec('swaymsg', ['exec', `printf %s "$DISPLAY" > ${file}`]);
      session.xDisplay = await waitFor(() => { try { return readFileSync(file, 'utf8').trim(); } catch { return null; } }, { what: 'XWayland' });
    }

    const pipewire = run('pipewire', 'pipewire', []);
    await waitFor(() => { alive(pipewire, 'pipewire'); return readdirSync(runtime).includes('pipewire-0'); }, { what: 'PipeWire' });
    if (portal) {
      const wlr = run('xdg-desktop-portal-wlr', '/usr/libexec/xdg-desktop-portal-wlr', []);
      for (const name of ['wlr.portal']) copyFileSync(join('/usr/share/xdg-desktop-portal/portals', name), join(portals, name));
      writeFileSync(join(portals, 'lumarellotest.portal'), portalFile(backend));
      portalBackend = await startPortalBackend(env.DBUS_SESSION_BUS_ADDRESS, backend);
      session.backend = portalBackend;
      await waitFor(() => { alive(wlr, 'xdg-desktop-portal-wlr'); return busNames(session).includes('org.freedesktop.impl.portal.desktop.wlr'); }, { what: 'xdg-desktop-portal-wlr' });
      const frontend = run('xdg-desktop-portal', '/usr/libexec/xdg-desktop-portal', ['--verbose'], { XDG_DESKTOP_PORTAL_DIR: portals });
      await waitFor(() => { alive(frontend, 'xdg-desktop-portal'); return busNames(session).includes('org.freedesktop.portal.Desktop'); }, { what: 'xdg-desktop-portal' });
    }
    return session;
  } catch (error) {
    await stop();
    throw error;
  }
}

export function busNames(session) {
  return session.exec('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames']);
}

// The program binary, which embeds its page, copied where the test user may run it: the build
// tree may lie in a folder that user cannot read.
// The program and, where the build has it, its page-process part, laid out as an installation
// lays them out (bin/ and lib/lumarello/page-process/ side by side), so the program finds it.
export function installProgram(session, binary) {
  const target = join(session.bin, 'lumarello');
  copyFileSync(binary, target);
  chownSync(target, session.user.uid, session.user.gid);
  chmodSync(target, 0o755);
  const parts = join(dirname(binary), '../lib/lumarello/page-process');
  let names = [];
  try {
    names = readdirSync(parts);
  } catch {
    // A build without the part: the program takes its slower roads.
  }
  if (names.length) {
    const folder = join(session.bin, '../lib/lumarello/page-process');
    mkdirSync(folder, { recursive: true });
    for (const name of names) {
      copyFileSync(join(parts, name), join(folder, name));
      chmodSync(join(folder, name), 0o755);
    }
  }
  return target;
}


// A session maker for one test file; every session it made stops when the file's tests end.
// `start` makes one session of the kind the file wants.
export function sessionsOfThisFile(start = startWaylandSession) {
  const sessions = [];
  after(async () => { for (const s of sessions) await s.stop(); });
  return async (options) => {
    const s = await start(options);
    sessions.push(s);
    return s;
  };
}
