// kglobalaccel, which holds KDE's global shortcuts (inside KWin on Plasma 5.27), read and driven
// over its own D-Bus interface as System Settings → Shortcuts does.
import dbus from 'dbus-next';

const SERVICE = 'org.kde.kglobalaccel';
const QT_KEY_PRINT = 0x01000009;

export async function kglobalaccel(session) {
  const bus = dbus.sessionBus({ busAddress: session.env.DBUS_SESSION_BUS_ADDRESS });
  bus.on('error', () => {});
  const call = async (path, iface, member, signature = '', body = []) =>
    (await bus.call(new dbus.Message({ destination: SERVICE, path, interface: iface, member, signature, body }))).body;
  const self = {
    // Every component: its object path, unique and friendly names, and its shortcuts with the
    // keys each is bound to (Qt key codes) and their defaults.
    async components() {
      const [paths] = await call('/kglobalaccel', 'org.kde.KGlobalAccel', 'allComponents');
      const out = [];
      for (const path of paths) {
        const [infos] = await call(path, 'org.kde.kglobalaccel.Component', 'allShortcutInfos');
        const props = (await bus.getProxyObject(SERVICE, path)).getInterface('org.freedesktop.DBus.Properties');
        const unique = (await props.Get('org.kde.kglobalaccel.Component', 'uniqueName')).value;
        const friendly = (await props.Get('org.kde.kglobalaccel.Component', 'friendlyName')).value;
        out.push({
          path, unique, friendly,
          shortcuts: infos.map(([name, label, , , , , keys, defaultKeys]) => ({ name, label, keys, defaultKeys })),
        });
      }
      return out;
    },
    // The components holding a shortcut on the Print key, with that shortcut's name.
    async holdersOfPrint() {
      return (await self.components()).flatMap((c) => c.shortcuts.filter((s) => s.keys.includes(QT_KEY_PRINT)).map((s) => ({ component: c.unique, shortcut: s.name })));
    },
    // Triggers a shortcut as its key would.
    invoke: (componentPath, name) => call(componentPath, 'org.kde.kglobalaccel.Component', 'invokeShortcut', 'ss', [name, 'default']),
    // Registers a shortcut of another program and gives it a key, as that program's own start
    // does through KGlobalAccel: action id [component, name, component's friendly name, label].
    async takeKey(component, friendly, name, label, key) {
      const id = [component, name, friendly, label];
      await call('/kglobalaccel', 'org.kde.KGlobalAccel', 'doRegister', 'as', [id]);
      // Flags 0x4 (NoAutoloading): the key asked for is set, not one stored before.
      return (await call('/kglobalaccel', 'org.kde.KGlobalAccel', 'setShortcut', 'asaiu', [id, [key], 0x4]))[0];
    },
    QT_KEY_PRINT,
    stop() {
      bus.send = () => {};
      bus.disconnect();
    },
  };
  return self;
}
