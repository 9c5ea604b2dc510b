// A private KDE Plasma session for one test file, as Debian 12 ships it (Plasma 5.27), run as the
// unprivileged test user: the user's runtime folder and a session bus, kwin_wayland on its
// virtual backend (with kglobalaccel inside it, as 5.27's KWin runs it), a known picture as the
// wallpaper, kded as the StatusNotifierWatcher, xdg-desktop-portal-kde behind xdg-desktop-portal,
// and the program. The test stays root and reaches the session over the bus socket.
import { execFileSync } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { encodePng } from '../../e2e/lib/png.js';
import { knownPicture } from '../../e2e/lib/screen.js';
import { waitFor } from '../../e2e/lib/x11.js';
import { TEST_USER, busConfig, busNames, ownedFolder, sessionsOfThisFile as waylandSessions, testUser, userProcesses } from '../../e2e-wayland/lib/session.js';
import { startKwinProbe } from './kwin.js';

export { isRoot, skipUnlessRoot } from '../../e2e-wayland/lib/session.js';

const KWIN = '/usr/bin/kwin_wayland';
const KDE_PORTAL = '/usr/lib/x86_64-linux-gnu/libexec/xdg-desktop-portal-kde';
const PORTAL_FILE = '/usr/share/xdg-desktop-portal/portals/kde.portal';

// What the session needs that only a KDE installation has; a machine without it skips the suite.
export function missingKde() {
  const missing = [KWIN, KDE_PORTAL, PORTAL_FILE, '/usr/bin/kded5', '/usr/bin/swaybg']
    .filter((path) => !existsSync(path));
  return missing.length ? `KDE Plasma's parts are not installed: ${missing.join(', ')}` : false;
}

// Plasma's own settings for a quiet, quick session: no animations to wait for, and windows
// placed where KWin puts new windows by default.
const KWINRC = `[Compositing]
AnimationSpeed=0
[Plugins]
blurEnabled=false
contrastEnabled=false
slidingpopupsEnabled=false
kwin4_effect_fadeEnabled=false
kwin4_effect_scaleEnabled=false
kwin4_effect_loginEnabled=false
`;

// kded's modules other than the watcher are off, as System Settings → Background Services
// would leave them: several of them ask services that this session does not run and hold
// kded's loop for many seconds meanwhile, and with it the watcher.
const KDED_MODULES = ['appmenu', 'colorcorrectlocationupdater', 'desktopnotifier', 'freespacenotifier', 'kcookiejar', 'ksysguard',
  'ktimezoned', 'plasma_accentcolor_service', 'proxyscout', 'remotenotifier', 'soliduiserver'];
const KDED5RC = KDED_MODULES.map((m) => `[Module-${m}]\nautoload=false\n`).join('');
// kded runs the configuration updates at its start and waits for them; one of 5.27's
// (krunnerhistory) waits a minute for the activity manager, which this session does not run.
// It is marked done, as a user's first login would have left it.
const KCONF_UPDATERC = '[krunnerhistory.upd]\ndone=5.21KRunnerHistory\n';

// System Settings is what 5.27's portal opens on BindShortcuts: it hands the address
// systemsettings://kcm_keys/<component> to xdg-open, which in a KDE session passes it to
// kde-open5, which starts the scheme's handler. The session has none of System Settings
// installed; in their place each of those commands records how it was started, so that the
// test sees whether anything asked for a settings window.
const SETTINGS_COMMANDS = ['systemsettings', 'kcmshell5', 'kcmshell6', 'kde-open5', 'kde-open'];
function settingsRecorder(folder, record) {
  for (const name of SETTINGS_COMMANDS) {
    writeFileSync(join(folder, name), `#!/bin/sh\nprintf '%s\\n' "${name} $*" >> ${record}\n`);
    chmodSync(join(folder, name), 0o755);
  }
  const script = join(folder, 'systemsettings');
  return `[Desktop Entry]
Type=Application
Name=System Settings
Exec=${script} %u
MimeType=x-scheme-handler/systemsettings;
NoDisplay=true
`;
}

// Starts the session; its windows, the pointer and KDE's own answers are then at hand.
export async function startKdeSession({ width = 1280, height = 800 } = {}) {
  const user = testUser();
  const root = mkdtempSync('/tmp/lumarello-kde-');
  chownSync(root, user.uid, user.gid);
  chmodSync(root, 0o711);
  const processes = userProcesses(user, root);
  const { logs, alive } = processes;
  let probe = null;
  const stop = async () => {
    probe?.stop();
    await processes.endAll();
    rmSync(root, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    const runtime = ownedFolder(join(root, 'runtime'), user);
    const home = ownedFolder(join(root, 'home'), user);
    // The user's state lies beside the home folder, so that the home folder holds only what
    // the user would see there: a file left in it is a picture nobody asked to keep.
    const config = ownedFolder(join(root, 'config'), user);
    const data = ownedFolder(join(root, 'data'), user);
    const cache = ownedFolder(join(root, 'cache'), user);
    const bin = ownedFolder(join(root, 'bin'), user);
    const portals = ownedFolder(join(root, 'portals'), user);
    const settings = ownedFolder(join(root, 'settings-bin'), user);
    ownedFolder(join(home, 'Pictures'), user);
    ownedFolder(join(data, 'applications'), user);
    const picture = knownPicture(width, height);
    const wallpaper = join(root, 'wallpaper.png');
    writeFileSync(wallpaper, encodePng(width, height, picture.data));
    writeFileSync(join(root, 'bus.conf'), busConfig(runtime, user));
    writeFileSync(join(config, 'kwinrc'), KWINRC);
    writeFileSync(join(config, 'kded5rc'), KDED5RC);
    writeFileSync(join(config, 'kconf_updaterc'), KCONF_UPDATERC);
    writeFileSync(join(config, 'user-dirs.dirs'), 'XDG_PICTURES_DIR="$HOME/Pictures"\n');
    const settingsStarts = join(root, 'settings-starts');
    writeFileSync(settingsStarts, '');
    writeFileSync(join(data, 'applications/systemsettings.desktop'), settingsRecorder(settings, settingsStarts));
    // The portal file of KDE's backend alone: with others beside it, xdg-desktop-portal 1.16
    // would take another desktop's backend for what KDE's leaves out.
    copyFileSync(PORTAL_FILE, join(portals, 'kde.portal'));
    // /usr/bin/kwin_wayland carries a file capability (to raise its scheduling priority) that a
    // container may refuse to grant; a copy carries none.
    const kwinBinary = join(bin, 'kwin_wayland');
    copyFileSync(KWIN, kwinBinary);
    chmodSync(kwinBinary, 0o755);
    for (const path of [wallpaper, join(root, 'bus.conf'), join(config, 'kwinrc'), join(config, 'kded5rc'), join(config, 'kconf_updaterc'), join(config, 'user-dirs.dirs'), settingsStarts,
      join(data, 'applications/systemsettings.desktop'), join(portals, 'kde.portal'), kwinBinary,
      ...SETTINGS_COMMANDS.map((n) => join(settings, n))]) {
      chownSync(path, user.uid, user.gid);
    }
    chmodSync(settingsStarts, 0o666);

    const env = {
      PATH: `${settings}:/usr/local/bin:/usr/bin:/bin`,
      HOME: home,
      USER: TEST_USER,
      LANG: 'C.UTF-8',
      XDG_RUNTIME_DIR: runtime,
      XDG_CONFIG_HOME: config,
      XDG_DATA_HOME: data,
      XDG_CACHE_HOME: cache,
      XDG_DATA_DIRS: `${data}:/usr/local/share:/usr/share`,
      XDG_CURRENT_DESKTOP: 'KDE',
      XDG_SESSION_DESKTOP: 'KDE',
      XDG_SESSION_TYPE: 'wayland',
      KDE_FULL_SESSION: 'true',
      KDE_SESSION_VERSION: '5',
      NO_AT_BRIDGE: '1',
      GTK_A11Y: 'none',
    };
    const run = (name, command, args, extra = {}, options = {}) => processes.run(name, command, args, { ...env, ...extra }, options);
    const session = {
      user, env, root, home, logs, width, height, picture, stop, bin,
      exec: (command, args, options = {}) => execFileSync(command, args, { env, uid: user.uid, gid: user.gid, encoding: 'utf8', ...options }),
      spawn: run,
      // Each start of System Settings or kcmshell that something in the session asked for.
      settingsStarts: () => readFileSync(settingsStarts, 'utf8').split('\n').filter(Boolean),
    };
    const named = (name, what, child, log, timeout = 30000) => waitFor(() => { alive(child, log); return busNames(session).includes(`"${name}"`); }, { timeout, what })
      .catch((error) => { throw new Error(`${error.message}; ${log} said: ${logs[log].trim().slice(-2000)}`); });

    const bus = run('dbus-daemon', 'dbus-daemon', [`--config-file=${join(root, 'bus.conf')}`, '--nofork', '--print-address=1']);
    env.DBUS_SESSION_BUS_ADDRESS = await waitFor(() => {
      alive(bus, 'dbus-daemon');
      return logs['dbus-daemon'].split('\n').find((l) => l.startsWith('unix:'))?.trim();
    }, { what: 'the session bus' });

    const kwin = run('kwin_wayland', kwinBinary, ['--virtual', '--width', String(width), '--height', String(height), '--no-lockscreen', '--no-kactivities'], {
      // The screenshot effect that serves KDE's Screenshot portal needs OpenGL compositing;
      // on a machine without a GPU KWin would pick QPainter, so Mesa's software renderer is
      // asked for by name.
      KWIN_COMPOSE: 'O2',
      // Fake input is one of KWin's restricted Wayland interfaces; the checks are off for
      // this session only.
      KWIN_WAYLAND_NO_PERMISSION_CHECKS: '1',
    });
    env.WAYLAND_DISPLAY = await waitFor(() => {
      alive(kwin, 'kwin_wayland');
      return readdirSync(runtime).find((n) => /^wayland-\d+$/.test(n));
    }, { timeout: 60000, what: 'kwin_wayland' });
    // 5.27's KWin runs kglobalaccel itself.
    await named('org.kde.KWin', 'KWin on the bus', kwin, 'kwin_wayland', 60000);
    await named('org.kde.kglobalaccel', 'KWin\'s kglobalaccel', kwin, 'kwin_wayland');
    probe = await startKwinProbe(session);
    session.kwin = probe;

    run('swaybg', 'swaybg', ['-i', wallpaper, '-m', 'center']);
    const qt = { QT_QPA_PLATFORM: 'wayland' };
    const kded = run('kded5', 'kded5', [], qt);
    await named('org.kde.StatusNotifierWatcher', 'kded\'s StatusNotifierWatcher', kded, 'kded5', 60000);
    // The watcher's name comes before kded's loop is free to answer for it.
    await waitFor(() => session.exec('dbus-send', ['--session', '--print-reply', '--reply-timeout=2000', '--dest=org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher',
      'org.freedesktop.DBus.Properties.Get', 'string:org.kde.StatusNotifierWatcher', 'string:ProtocolVersion'], { stdio: 'pipe' }), { timeout: 60000, what: 'kded\'s watcher to answer' });

    const kdePortal = run('xdg-desktop-portal-kde', KDE_PORTAL, [], qt);
    await named('org.freedesktop.impl.portal.desktop.kde', 'xdg-desktop-portal-kde', kdePortal, 'xdg-desktop-portal-kde', 60000);
    const frontend = run('xdg-desktop-portal', '/usr/libexec/xdg-desktop-portal', ['--verbose'], { XDG_DESKTOP_PORTAL_DIR: portals });
    await named('org.freedesktop.portal.Desktop', 'xdg-desktop-portal', frontend, 'xdg-desktop-portal');
    return session;
  } catch (error) {
    await stop();
    throw error;
  }
}

// A session maker for one test file; every session it made stops when the file's tests end.
export const sessionsOfThisFile = () => waylandSessions(startKdeSession);
