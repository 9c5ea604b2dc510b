// An XFCE 4.18 session on X11 for one test file, as its user meets it: Xvfb showing a known
// picture, and as an unprivileged test user with a private session bus xfconfd, xfwm4,
// xfsettingsd (which grabs the keys of XFCE's keyboard shortcuts, Print among them) and
// xfce4-panel with its status tray. The test stays root and reaches the session over the X
// socket and the bus.
import { execFileSync } from 'node:child_process';
import { chownSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after } from 'node:test';
import { encodePng } from '../../e2e/lib/png.js';
import { knownPicture, pixelAt, readRoot } from '../../e2e/lib/screen.js';
import { startXvfb, waitFor } from '../../e2e/lib/x11.js';
import { busConfig, ownedFolder, testUser, TEST_USER, userProcesses } from '../../e2e-wayland/lib/session.js';

export const skipUnlessRoot = process.getuid?.() === 0 ? false : 'the XFCE session runs as a test user that only root can create and switch to';

export const PANEL_HEIGHT = 26;
// The panel's own background, a colour the known picture never has, so that its tray stands out.
export const PANEL_COLOUR = [0x20, 0x20, 0x20];
const XFCONFD = '/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd';

// One panel along the top edge: a spacer and the status tray at its right end, on a plain
// background. The tray plugin is XFCE's own: the StatusNotifierWatcher and the XEmbed tray both.
function panelChannel() {
  const [r, g, b] = PANEL_COLOUR.map((v) => v / 255);
  return `<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="${PANEL_HEIGHT}"/>
      <property name="icon-size" type="uint" value="16"/>
      <property name="background-style" type="uint" value="1"/>
      <property name="background-rgba" type="array">
        <value type="double" value="${r}"/>
        <value type="double" value="${g}"/>
        <value type="double" value="${b}"/>
        <value type="double" value="1"/>
      </property>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
`;
}

function chownTree(path, user) {
  chownSync(path, user.uid, user.gid);
  if (statSync(path).isDirectory()) for (const name of readdirSync(path)) chownTree(join(path, name), user);
}

export async function startXfceSession({ width = 1280, height = 800 } = {}) {
  // The test user the other desktops' sessions run as.
  const user = testUser();
  const root = mkdtempSync('/tmp/lumarello-xfce-');
  chownSync(root, user.uid, user.gid);
  const home = join(root, 'home');
  const env = {};
  const processes = userProcesses(user, home);
  const { logs, alive } = processes;
  const run = (name, command, args, extra = {}) => processes.run(name, command, args, { ...env, ...extra });
  const children = [];
  const stop = async () => {
    await processes.endAll();
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    const runtime = ownedFolder(join(root, 'runtime'), user);
    ownedFolder(home, user);
    const bin = ownedFolder(join(root, 'bin'), user);
    const config = join(home, '.config');
    const channels = join(config, 'xfce4/xfconf/xfce-perchannel-xml');
    mkdirSync(channels, { recursive: true });
    writeFileSync(join(channels, 'xfce4-panel.xml'), panelChannel());
    chownTree(join(home, '.config'), user);

    // The X server is the machine's, as a display manager's would be; everything on it is the
    // user's.
    const { proc: xvfb, display } = await startXvfb(width, height);
    children.push(xvfb);
    Object.assign(env, {
      PATH: '/usr/local/bin:/usr/bin:/bin',
      HOME: home,
      USER: TEST_USER,
      LANG: 'C.UTF-8',
      DISPLAY: display,
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: config,
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      // The system's own data only: an icon theme installed by hand under /usr/local would stand
      // in for the icon the program hands the tray.
      XDG_DATA_DIRS: '/usr/share',
      XDG_CONFIG_DIRS: '/etc/xdg',
      XDG_CURRENT_DESKTOP: 'XFCE',
      XDG_SESSION_DESKTOP: 'xfce',
      XDG_SESSION_TYPE: 'x11',
      NO_AT_BRIDGE: '1',
    });
    const x = (command, args) => execFileSync(command, args, { env, encoding: 'utf8' });

    const picture = knownPicture(width, height);
    const backdrop = join(root, 'backdrop.png');
    writeFileSync(backdrop, encodePng(width, height, picture.data));

    writeFileSync(join(root, 'bus.conf'), busConfig(runtime, user));
    const bus = run('dbus-daemon', 'dbus-daemon', [`--config-file=${join(root, 'bus.conf')}`, '--nofork', '--print-address=1']);
    env.DBUS_SESSION_BUS_ADDRESS = await waitFor(() => {
      alive(bus, 'dbus-daemon');
      return logs['dbus-daemon'].split('\n').find((l) => l.startsWith('unix:'))?.trim();
    }, { what: 'the session bus' });
    const session = {
      user, env, root, home, bin, logs, width, height, picture, display, stop, x,
      // Runs a command as the test user inside the session.
      exec: (command, args, options = {}) => execFileSync(command, args, { env, uid: user.uid, gid: user.gid, cwd: home, encoding: 'utf8', ...options }),
      spawn: run,
      busNames: () => session.exec('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames']),
    };

    // The session's bus activates nothing, so each of XFCE's parts is started here, in the
    // order an XFCE session starts them.
    const xfconfd = run('xfconfd', XFCONFD, []);
    await waitFor(() => { alive(xfconfd, 'xfconfd'); return session.busNames().includes('"org.xfce.Xfconf"'); }, { what: 'xfconfd' });
    const wm = run('xfwm4', 'xfwm4', ['--sm-client-disable']);
    await waitFor(() => { alive(wm, 'xfwm4'); return x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id'); }, { timeout: 60000, what: 'xfwm4' });
    // The picture is the desktop's background, set as a wallpaper setter does: xfwm4's
    // compositor draws the root pixmap that _XROOTPMAP_ID names. Set once a client stays
    // connected: Xvfb resets itself when its last client leaves, and the pixmap with it.
    x('hsetroot', ['-center', backdrop]);
    const settings = run('xfsettingsd', 'xfsettingsd', ['--sm-client-disable']);
    await waitFor(() => { alive(settings, 'xfsettingsd'); return session.busNames().includes('"org.xfce.SettingsDaemon"'); }, { timeout: 60000, what: 'xfsettingsd' });
    const panel = run('xfce4-panel', 'xfce4-panel', ['--sm-client-disable']);
    await waitFor(() => {
      alive(panel, 'xfce4-panel');
      return session.busNames().includes('"org.kde.StatusNotifierWatcher"');
    }, { timeout: 60000, what: 'xfce4-panel\'s status tray' });
    await waitFor(() => {
      const shown = readRoot(session);
      return [[0, PANEL_HEIGHT + 1], [width >> 1, height >> 1], [width - 1, height - 1]]
        .every(([px, py]) => pixelAt(shown, px, py).join() === pixelAt(picture, px, py).join());
    }, { what: 'the known picture on the screen' });
    return session;
  } catch (error) {
    await stop();
    throw error;
  }
}

// A session maker for one test file; every session it made stops when the file's tests end.
export function sessionsOfThisFile() {
  const sessions = [];
  after(async () => { for (const s of sessions) await s.stop(); });
  return async (options) => {
    const s = await startXfceSession(options);
    sessions.push(s);
    return s;
  };
}
