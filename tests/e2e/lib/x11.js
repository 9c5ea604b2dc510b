// A private X session for one test file: Xvfb, a window manager and, when asked, a tray host.
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export function startXvfb(width, height) {
  return new Promise((resolve, reject) => {
    const proc = spawn('Xvfb', ['-displayfd', '1', '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp', '+extension', 'RANDR'], {
      stdio: ['ignore', 'pipe', 'pipe'],
    });
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^(\d+)\n/);
      if (m) resolve({ proc, display: `:${m[1]}` });
    });
    proc.on('exit', (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
}

// The session bus's own configuration: the system's session services stay activatable, except
// the Secret Service and its prompters. Left activatable, any libsecret call would start a
// gnome-keyring daemon in the developer's own home, and a session started without `keyring`
// would not be one without a Secret Service.
function busConfig() {
  const folder = mkdtempSync(join(tmpdir(), 'lumarello-bus-'));
  const services = join(folder, 'services');
  mkdirSync(services);
  for (const dir of ['/usr/local/share/dbus-1/services', '/usr/share/dbus-1/services']) {
    let names = [];
    try {
      names = readdirSync(dir);
    } catch {
      continue;
    }
    for (const name of names) {
      const text = readFileSync(join(dir, name), 'utf8');
      if (/gnome-keyring|gcr-prompter|^Name=org\.freedesktop\.secrets$/m.test(text)) continue;
      try {
        symlinkSync(join(dir, name), join(services, name));
      } catch {
        // The same service in an earlier folder wins.
      }
    }
  }
  writeFileSync(join(folder, 'session.conf'), `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <servicedir>${services}</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`);
  return folder;
}

// The services the bus starts get the session's own runtime folder. Without one, the
// accessibility bus that the web engine asks for puts its socket at a fixed place in root's home,
// which every session on the machine shares: a suite that ends removes the socket that the
// suites still running use, and their web processes then warn that they cannot reach it.
function startBus(configFolder) {
  const runtime = join(configFolder, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  return new Promise((resolve, reject) => {
    const proc = spawn('dbus-daemon', [`--config-file=${join(configFolder, 'session.conf')}`, '--nofork', '--print-address=1'], {
      env: { ...process.env, XDG_RUNTIME_DIR: runtime },
      stdio: ['ignore', 'pipe', 'ignore'],
    });
    let out = '';
    proc.stdout.on('data', (d) => {
      out += d;
      const line = out.split('\n')[0];
      if (out.includes('\n')) resolve({ proc, address: line.trim() });
    });
    proc.on('exit', (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
}

export async function waitFor(check, { timeout = 30000, interval = 100, what = 'condition' } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    try {
      last = await check();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}${last instanceof Error ? `: ${last.message}` : ''}`);
    await sleep(interval);
  }
}

// Openbox's stock configuration binds PrintScreen to a screenshot tool; the program's own tests
// run it without that binding unless a test wants a session where another client holds the key.
function openboxHome(keepPrintBinding) {
  const home = mkdtempSync(join(tmpdir(), 'lumarello-wm-'));
  let rc = readFileSync('/etc/xdg/openbox/rc.xml', 'utf8');
  if (!keepPrintBinding) rc = rc.replace(/<keybind key="(A-)?Print">[\s\S]*?<\/keybind>/g, '');
  mkdirSync(join(home, '.config/openbox'), { recursive: true });
  writeFileSync(join(home, '.config/openbox/rc.xml'), rc);
  return home;
}

export async function startSession({ width = 1280, height = 900, tray = false, windowManager = true, openboxPrintBinding = false, keyring = false } = {}) {
  const children = [];
  const folders = [];
  // Everything started so far goes on failure too: a session half started would keep its
  // processes, and with them the test file, alive.
  const stop = async () => {
    for (const child of [...children].reverse()) {
      if (child.exitCode === null && child.signalCode === null) child.kill('SIGTERM');
    }
    await sleep(100);
    for (const child of children) if (child.exitCode === null && child.signalCode === null) child.kill('SIGKILL');
    for (const folder of folders) rmSync(folder, { recursive: true, force: true, maxRetries: 5 });
  };
  try {
    const { proc: xvfb, display } = await startXvfb(width, height);
    children.push(xvfb);
    const env = { ...process.env, DISPLAY: display, NO_AT_BRIDGE: '1', MESA_SHADER_CACHE_DISABLE: 'true' };
    delete env.WAYLAND_DISPLAY;
    // A private session bus, so that nothing reaches the developer's desktop services.
    const busFolder = busConfig();
    folders.push(busFolder);
    const bus = await startBus(busFolder);
    children.push(bus.proc);
    env.DBUS_SESSION_BUS_ADDRESS = bus.address;
    if (keyring) {
      const keyringHome = mkdtempSync(join(tmpdir(), 'lumarello-keyring-'));
      folders.push(keyringHome);
      const daemon = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
        env: { ...env, HOME: keyringHome, XDG_DATA_HOME: join(keyringHome, 'data') },
        stdio: ['pipe', 'ignore', 'ignore'],
      });
      daemon.stdin.end('e2e-keyring-password');
      children.push(daemon);
      await waitFor(() => {
        const names = execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus.ListNames'], { env, encoding: 'utf8' });
        return names.includes('org.freedesktop.secrets');
      }, { what: 'gnome-keyring' });
    }
    const x = (cmd, args) => execFileSync(cmd, args, { env, encoding: 'utf8' });
    if (windowManager) {
      const home = openboxHome(openboxPrintBinding);
      folders.push(home);
      await startOpenbox({ ...env, HOME: home }, x, children);
    }
    if (tray) {
      const trayer = spawn('trayer', ['--edge', 'top', '--align', 'right', '--widthtype', 'pixel', '--width', '120', '--height', '24', '--SetDockType', 'true'], {
        env,
        stdio: 'ignore',
      });
      children.push(trayer);
      await waitFor(() => x('xprop', ['-root']).length > 0 && trayHost(x), { what: 'trayer' });
    }
    return { display, env, x, stop };
  } catch (error) {
    await stop();
    throw error;
  }
}

// Openbox on a machine busy with other suites can be slow to take the screen, and has been seen
// to exit at start; one that exits is started again, and a failure says what openbox printed.
async function startOpenbox(env, x, children) {
  let said = '';
  for (let attempt = 1; ; attempt++) {
    const wm = spawn('openbox', ['--sm-disable'], { env, stdio: ['ignore', 'ignore', 'pipe'] });
    wm.stderr.on('data', (d) => { said += d; });
    children.push(wm);
    const end = Date.now() + 60000;
    for (;;) {
      let managed = false;
      try {
        managed = x('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK']).includes('window id');
      } catch {
        // Not set yet.
      }
      if (managed) return;
      const exited = wm.exitCode !== null || wm.signalCode !== null;
      if (exited && attempt < 3) break;
      if (exited || Date.now() > end) {
        const how = exited ? `openbox exited (${wm.exitCode ?? wm.signalCode})` : 'timed out waiting for openbox';
        throw new Error(`${how}${said.trim() ? `; openbox said: ${said.trim()}` : ''}`);
      }
      await sleep(100);
    }
  }
}

function trayHost(x) {
  try {
    return !x('xdotool', ['search', '--classname', 'trayer']).trim() ? false : true;
  } catch {
    return false;
  }
}

// A fresh home for the program: XDG folders, Pictures and Downloads.
export function makeHome() {
  const home = mkdtempSync(join(tmpdir(), 'lumarello-home-'));
  return {
    home,
    env: {
      HOME: home,
      XDG_CONFIG_HOME: join(home, '.config'),
      XDG_DATA_HOME: join(home, '.local/share'),
      XDG_CACHE_HOME: join(home, '.cache'),
      XDG_RUNTIME_DIR: home,
    },
    read: (path) => readFileSync(join(home, path), 'utf8'),
    remove: () => {
      // The engine's helper processes can outlive the program by a moment.
      try {
        rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
      } catch {
        setTimeout(() => rmSync(home, { recursive: true, force: true }), 3000).unref();
      }
    },
  };
}
