// The real program in the KDE session, and what KDE itself reports of it: its item as kded's
// StatusNotifierWatcher holds it, and its windows as KWin lists them.
import dbus from 'dbus-next';
import { chownSync, copyFileSync, readdirSync, statSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { trayItem } from '../../e2e/lib/status-notifier.js';
import { waitFor } from '../../e2e/lib/x11.js';
import { startApp as startWaylandApp } from '../../e2e-wayland/lib/app.js';

const here = dirname(fileURLToPath(import.meta.url));
const DESKTOP_FILE = process.env.LUMARELLO_DESKTOP_FILE || join(here, '../../../build/com.dravox.lumarello.desktop');

// The program's desktop entry where KDE looks for it, as `cmake --install` would put it.
export function installDesktopEntry(session) {
  const target = join(session.env.XDG_DATA_HOME, 'applications', 'com.dravox.lumarello.desktop');
  copyFileSync(DESKTOP_FILE, target);
  chownSync(target, session.user.uid, session.user.gid);
  return target;
}

export async function startApp(session, options) {
  const app = await startWaylandApp(session, options);
  // The program's top-level windows as KWin lists them.
  app.windows = async () => (await session.kwin.windows()).filter((w) => w.pid === app.proc.pid);
  app.mainWindow = async () => (await app.windows()).find((w) => w.caption === 'Lumarello') ?? null;
  return app;
}

// kded's StatusNotifierWatcher, read as a tray host reads it.
export async function kdeWatcher(session) {
  const bus = dbus.sessionBus({ busAddress: session.env.DBUS_SESSION_BUS_ADDRESS });
  bus.on('error', () => {});
  const watcher = (await bus.getProxyObject('org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher')).getInterface('org.freedesktop.DBus.Properties');
  const items = async () => (await watcher.Get('org.kde.StatusNotifierWatcher', 'RegisteredStatusNotifierItems')).value;
  return {
    items,
    // The item of one process: kded names each item by its bus name and object path.
    async itemOf(pid) {
      const entry = await waitFor(async () => (await items()).find((i) => i.startsWith(`org.kde.StatusNotifierItem-${pid}-`)), { what: `the item of process ${pid} in kded's watcher` });
      const slash = entry.indexOf('/');
      return { entry, item: await trayItem(bus, entry.slice(0, slash), entry.slice(slash)) };
    },
    stop() {
      bus.send = () => {};
      bus.disconnect();
    },
  };
}

// Every file (not folder) under a folder, as paths relative to it.
export function filesUnder(folder) {
  const found = [];
  const walk = (path, rel) => {
    for (const name of readdirSync(path)) {
      const full = join(path, name);
      if (statSync(full).isDirectory()) walk(full, join(rel, name));
      else found.push(join(rel, name));
    }
  };
  walk(folder, '');
  return found;
}
