// A StatusNotifierWatcher of the test's own on the session's private bus, which also acts as the
// tray host: it records the items that register and reads, activates and clicks them.
import dbus from 'dbus-next';

const { Interface } = dbus.interface;
const READ = dbus.interface.ACCESS_READ;
const WATCHER = 'org.kde.StatusNotifierWatcher';
const ITEM = 'org.kde.StatusNotifierItem';

class Watcher extends Interface {
  constructor(refuse) {
    super(WATCHER);
    this.items = [];
    this.refused = [];
    this.refuse = refuse;
  }

  RegisterStatusNotifierItem(service) {
    if (this.refuse) {
      this.refused.push(service);
      throw new dbus.DBusError('org.freedesktop.DBus.Error.Failed', this.refuse);
    }
    this.items.push(service);
    this.StatusNotifierItemRegistered(service);
  }

  RegisterStatusNotifierHost() {}

  get RegisteredStatusNotifierItems() { return this.items; }
  get IsStatusNotifierHostRegistered() { return true; }
  get ProtocolVersion() { return 0; }

  StatusNotifierItemRegistered(service) { return service; }
  StatusNotifierItemUnregistered(service) { return service; }
}

Watcher.configureMembers({
  methods: {
    RegisterStatusNotifierItem: { inSignature: 's' },
    RegisterStatusNotifierHost: { inSignature: 's' },
  },
  properties: {
    RegisteredStatusNotifierItems: { signature: 'as', access: READ },
    IsStatusNotifierHostRegistered: { signature: 'b', access: READ },
    ProtocolVersion: { signature: 'i', access: READ },
  },
  signals: { StatusNotifierItemRegistered: { signature: 's' }, StatusNotifierItemUnregistered: { signature: 's' } },
});

// Plain values out of dbus-next's variants, all the way down.
function plain(value) {
  if (value instanceof dbus.Variant) return plain(value.value);
  if (Buffer.isBuffer(value)) return value;
  if (Array.isArray(value)) return value.map(plain);
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]));
  return value;
}

// A registered item as a tray host sees it, on the host's own connection: its properties, its
// Activate and ContextMenu calls, and its menu's top-level entries.
export async function trayItem(bus, service, path = '/StatusNotifierItem') {
  const object = await bus.getProxyObject(service, path);
  const properties = object.getInterface('org.freedesktop.DBus.Properties');
  const item = object.getInterface(ITEM);
  return {
    properties: async () => plain(await properties.GetAll(ITEM)),
    activate: (x, y) => item.Activate(x, y),
    contextMenu: (x, y) => item.ContextMenu(x, y),
    menu: async (menuPath) => {
      const menu = (await bus.getProxyObject(service, menuPath)).getInterface('com.canonical.dbusmenu');
      return {
        // The top level's entries: [{ id, label }], in menu order.
        entries: async () => {
          const [, [, , children]] = await menu.GetLayout(0, -1, []);
          return plain(children).map(([id, props]) => ({ id, label: props.label }));
        },
        click: (id) => menu.Event(id, 'clicked', new dbus.Variant('s', ''), 0),
        aboutToShow: (id) => menu.AboutToShow(id),
      };
    },
  };
}

// `refuse` is the error text with which the watcher refuses every item; a watcher that is
// `replaceable` gives its name up to one that starts with `replace`, as a panel taking over does.
export async function startWatcher(session, { refuse = null, replaceable = false, replace = false } = {}) {
  const bus = dbus.sessionBus({ busAddress: session.env.DBUS_SESSION_BUS_ADDRESS });
  const watcher = new Watcher(refuse);
  bus.export('/StatusNotifierWatcher', watcher);
  const { DO_NOT_QUEUE, ALLOW_REPLACEMENT, REPLACE_EXISTING } = dbus.NameFlag;
  const flags = DO_NOT_QUEUE | (replaceable ? ALLOW_REPLACEMENT : 0) | (replace ? REPLACE_EXISTING : 0);
  const reply = await bus.requestName(WATCHER, flags);
  if (reply !== dbus.RequestNameReply.PRIMARY_OWNER) throw new Error(`the watcher's name was not ours (${reply})`);
  return {
    items: watcher.items,
    refused: watcher.refused,
    // Forgets a registered item and says so, as a host that failed to read an item does, while
    // the item itself stays on the bus.
    drop: (service) => {
      watcher.items.splice(watcher.items.indexOf(service), 1);
      watcher.StatusNotifierItemUnregistered(service);
    },
    // Says an item left, without forgetting it.
    unregistered: (service) => watcher.StatusNotifierItemUnregistered(service),
    // The registered item as a tray host sees it.
    item: (service) => trayItem(bus, service),
    stop: () => bus.disconnect(),
  };
}
