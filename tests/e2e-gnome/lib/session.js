// A private GNOME session for one test file, run as an unprivileged test user: the user's
// runtime folder, a private system bus (gnome-shell will not start without one) and session bus,
// dconf with the AppIndicator extension enabled and a known picture as the background,
// `gnome-shell --headless --virtual-monitor --wayland` in unsafe mode (so that the test may ask
// it through org.gnome.Shell.Eval), the permission store, xdg-desktop-portal-gnome and
// xdg-desktop-portal pointed at GNOME's backends only. The program itself is installed with
// `cmake --install` into the session's own prefix, whose desktop entry GNOME reads. The test
// stays root and reaches the session over its buses.
import { execFileSync } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import dbus from 'dbus-next';
import { encodePng } from '../../e2e/lib/png.js';
import { knownPicture } from '../../e2e/lib/screen.js';
import { waitFor } from '../../e2e/lib/x11.js';
import { TEST_USER, ownedFolder, sessionsOfThisFile, testUser, userProcesses } from '../../e2e-wayland/lib/session.js';
import { shellOf } from './shell.js';
import { startInput } from './input.js';

export const skipUnlessRoot = process.getuid?.() === 0 ? false : 'the GNOME session runs as a test user that only root can create and switch to';

const EXTENSION = 'ubuntu-appindicators@ubuntu.com';
const BUILD = process.env.LUMARELLO_BUILD_DIR || new URL('../../../build', import.meta.url).pathname;
const CMAKE = process.env.CMAKE_COMMAND || 'cmake';
// The backends of GNOME's own portal files: xdg-desktop-portal 1.16 falls back to any other
// desktop's backend it finds installed, so it only sees these.
const GNOME_PORTALS = ['gnome.portal', 'gnome-shell.portal'];

// Both buses let the test user and root in; nothing is activatable, so every service the
// session has is one this file started.
function busConfig(type, listen) {
  return `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>${type}</type>
  <listen>${listen}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;
}

// The test user's settings, as that user's dconf holds them before the shell starts.
function settings(background) {
  return [
    ['org.gnome.shell', 'enabled-extensions', `['${EXTENSION}']`],
    ['org.gnome.shell', 'disable-user-extensions', 'false'],
    ['org.gnome.desktop.background', 'picture-uri', `'file://${background}'`],
    ['org.gnome.desktop.background', 'picture-uri-dark', `'file://${background}'`],
    ['org.gnome.desktop.background', 'picture-options', "'centered'"],
    // A session that locks or blanks itself halfway through a test shows nothing of the program.
    ['org.gnome.desktop.session', 'idle-delay', 'uint32 0'],
    ['org.gnome.desktop.screensaver', 'lock-enabled', 'false'],
  ];
}

export async function startGnomeSession({ width = 1280, height = 800 } = {}) {
  const user = testUser();
  const root = mkdtempSync('/tmp/lumarello-gnome-');
  chownSync(root, user.uid, user.gid);
  chmodSync(root, 0o700);
  const env = {};
  const processes = userProcesses(user, root);
  const { logs, alive } = processes;
  const run = (name, command, args, extra = {}) => processes.run(name, command, args, { ...env, ...extra });
  const connections = [];
  const stop = async () => {
    for (const connection of connections) connection.disconnect();
    await processes.endAll();
    rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    const runtime = ownedFolder(join(root, 'runtime'), user);
    const home = ownedFolder(join(root, 'home'), user);
    const config = ownedFolder(join(root, 'config'), user);
    const portals = ownedFolder(join(root, 'portals'), user);
    for (const name of GNOME_PORTALS) copyFileSync(join('/usr/share/xdg-desktop-portal/portals', name), join(portals, name));
    const picture = knownPicture(width, height);
    const background = join(root, 'background.png');
    writeFileSync(background, encodePng(width, height, picture.data));
    const systemSocket = join(root, 'system_bus_socket');
    writeFileSync(join(root, 'system.conf'), busConfig('system', `unix:path=${systemSocket}`));
    writeFileSync(join(root, 'session.conf'), busConfig('session', `unix:path=${join(runtime, 'bus')}`));
    // Installed before the shell starts, as a user's program is: GNOME reads the folders of
    // desktop entries when it starts and does not see a folder made later.
    const prefix = join(root, 'prefix');
    execFileSync(CMAKE, ['--install', BUILD, '--prefix', prefix], { stdio: 'pipe' });
    execFileSync('chown', ['-R', `${user.uid}:${user.gid}`, prefix]);

    Object.assign(env, {
      HOME: home,
      USER: TEST_USER,
      LANG: 'C.UTF-8',
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: config,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_CURRENT_DESKTOP: 'GNOME',
      XDG_SESSION_TYPE: 'wayland',
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
      // GNOME's app system finds the installed desktop entry here, as it would under /usr, and
      // takes it only when the program it names is on the path.
      XDG_DATA_DIRS: `${join(prefix, 'share')}:/usr/local/share:/usr/share`,
      PATH: `${join(prefix, 'bin')}:/usr/local/bin:/usr/bin:/bin`,
      XDG_SESSION_DESKTOP: 'gnome',
      DBUS_SESSION_BUS_ADDRESS: `unix:path=${join(runtime, 'bus')}`,
      DBUS_SYSTEM_BUS_ADDRESS: `unix:path=${systemSocket}`,
    });
    const exec = (command, args, options = {}) => execFileSync(command, args, { env, uid: user.uid, gid: user.gid, cwd: root, encoding: 'utf8', ...options });
    const names = () => exec('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames']);
    const owned = (name) => names().includes(`"${name}"`);

    const systemBus = run('system-bus', 'dbus-daemon', [`--config-file=${join(root, 'system.conf')}`, '--nofork']);
    const sessionBus = run('session-bus', 'dbus-daemon', [`--config-file=${join(root, 'session.conf')}`, '--nofork']);
    await waitFor(() => {
      alive(systemBus, 'system-bus');
      alive(sessionBus, 'session-bus');
      return readdirSync(root).includes('system_bus_socket') && readdirSync(runtime).includes('bus');
    }, { what: 'the two buses' });

    const dconf = run('dconf-service', '/usr/libexec/dconf-service', []);
    await waitFor(() => { alive(dconf, 'dconf-service'); return owned('ca.desrt.dconf'); }, { what: 'dconf' });
    for (const [schema, key, value] of settings(background)) exec('gsettings', ['set', schema, key, value]);

    const shellProcess = run('gnome-shell', 'gnome-shell', ['--headless', '--virtual-monitor', `${width}x${height}`, '--wayland', '--no-x11', '--unsafe-mode']);
    env.WAYLAND_DISPLAY = await waitFor(() => {
      alive(shellProcess, 'gnome-shell');
      return readdirSync(runtime).find((n) => /^wayland-\d+$/.test(n));
    }, { timeout: 90000, what: 'gnome-shell\'s Wayland display' });
    const bus = dbus.sessionBus({ busAddress: env.DBUS_SESSION_BUS_ADDRESS });
    connections.push(bus);
    const shell = shellOf(bus);
    // GNOME starts in the overview; the user meets the desktop once it has been left.
    await waitFor(async () => {
      alive(shellProcess, 'gnome-shell');
      return (await shell.eval('!Main.layoutManager._startingUp && Main.extensionManager.lookup("' + EXTENSION + '")?.state === 1')) === true;
    }, { timeout: 90000, what: 'gnome-shell started with the AppIndicator extension enabled' });
    await waitFor(async () => (await shell.eval('(Main.overview.hide(), !Main.overview.visible && !Main.overview.animationInProgress)')) === true, { what: 'the overview to close' });

    const store = run('xdg-permission-store', '/usr/libexec/xdg-permission-store', ['--replace']);
    await waitFor(() => { alive(store, 'xdg-permission-store'); return owned('org.freedesktop.impl.portal.PermissionStore'); }, { what: 'the permission store' });
    const gnomePortal = run('xdg-desktop-portal-gnome', '/usr/libexec/xdg-desktop-portal-gnome', ['--verbose']);
    await waitFor(() => { alive(gnomePortal, 'xdg-desktop-portal-gnome'); return owned('org.freedesktop.impl.portal.desktop.gnome'); }, { what: 'xdg-desktop-portal-gnome' });
    const frontend = run('xdg-desktop-portal', '/usr/libexec/xdg-desktop-portal', ['--verbose'], { XDG_DESKTOP_PORTAL_DIR: portals });
    await waitFor(() => { alive(frontend, 'xdg-desktop-portal'); return owned('org.freedesktop.portal.Desktop'); }, { what: 'xdg-desktop-portal' });

    const session = {
      user, env, root, home, prefix, logs, width, height, picture, stop, exec, names,
      spawn: run,
      bus,
      shell,
      shellPid: shellProcess.pid,
      input: await startInput(bus, shell),
    };
    return session;
  } catch (error) {
    await stop();
    throw error;
  }
}

// A session maker for one test file; every session it made stops when the file's tests end.
export const gnomeSessionsOfThisFile = () => sessionsOfThisFile(startGnomeSession);
