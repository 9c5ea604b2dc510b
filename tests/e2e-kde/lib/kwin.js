// What KWin itself knows of its windows, read through its scripting interface: the test loads a
// small script into the running KWin, which sends the answer back over the session bus to a
// name the test owns.
import dbus from 'dbus-next';
import { chownSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { waitFor } from '../../e2e/lib/x11.js';

const { Interface } = dbus.interface;
const PROBE = 'org.lumarello.KwinProbe';

class Probe extends Interface {
  constructor() {
    super(PROBE);
    this.answers = new Map();
  }
  Report(id, json) {
    this.answers.set(id, JSON.parse(json));
  }
}
Probe.configureMembers({ methods: { Report: { inSignature: 'ss' } } });

// Each window as KWin holds it: its process, caption, the app id it was mapped with
// (`desktopFileName`, which is what KDE matches to a desktop entry), its resource class, the
// frame and client rectangles, and whether it is active, minimized or fullscreen.
const WINDOWS_SCRIPT = `
const rect = (r) => (r ? { x: r.x, y: r.y, width: r.width, height: r.height } : null);
const list = workspace.clientList().map((w) => ({
  pid: w.pid,
  caption: w.caption,
  desktopFileName: w.desktopFileName,
  resourceClass: String(w.resourceClass),
  resourceName: String(w.resourceName),
  frame: rect(w.frameGeometry),
  buffer: rect(w.bufferGeometry),
  active: w === workspace.activeClient,
  minimized: w.minimized,
  fullScreen: w.fullScreen,
  normalWindow: w.normalWindow,
}));
callDBus('${PROBE}', '/', '${PROBE}', 'Report', '%ID%', JSON.stringify(list));
`;

export async function startKwinProbe(session) {
  const bus = dbus.sessionBus({ busAddress: session.env.DBUS_SESSION_BUS_ADDRESS });
  bus.on('error', () => {}); // the session's bus goes away first when the session stops
  const probe = new Probe();
  bus.export('/', probe);
  await bus.requestName(PROBE, dbus.NameFlag.DO_NOT_QUEUE);
  // KWin's loadScript is overloaded, which a proxy object cannot choose between: called by
  // signature.
  const call = async (path, iface, member, signature = '', body = []) =>
    (await bus.call(new dbus.Message({ destination: 'org.kde.KWin', path, interface: iface, member, signature, body }))).body[0];
  const scripting = (member, signature, body) => call('/Scripting', 'org.kde.kwin.Scripting', member, signature, body);
  // KWin offers its scripting a moment after it takes its name.
  await waitFor(() => scripting('isScriptLoaded', 's', ['none']).then(() => true), { what: 'KWin\'s scripting interface' });
  let count = 0;

  // Runs one script in KWin and waits for what it reports under its id.
  async function ask(source) {
    const id = `probe${++count}`;
    const file = join(session.root, `${id}.js`);
    writeFileSync(file, source.replaceAll('%ID%', id), { mode: 0o644 });
    chownSync(file, session.user.uid, session.user.gid);
    const number = await scripting('loadScript', 'ss', [file, id]);
    if (number < 0) throw new Error(`KWin did not load the script ${file}`);
    try {
      // 5.27 puts each loaded script at the root path named by its number.
      await call(`/${number}`, 'org.kde.kwin.Script', 'run');
      return await waitFor(() => probe.answers.get(id), { timeout: 10000, what: `KWin's answer to ${id}` });
    } finally {
      await scripting('unloadScript', 's', [id]).catch(() => {});
      probe.answers.delete(id);
    }
  }

  return {
    windows: () => ask(WINDOWS_SCRIPT),
    bus,
    stop() {
      bus.send = () => {};
      bus.disconnect();
    },
  };
}
