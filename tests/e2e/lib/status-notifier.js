// A StatusNotifierWatcher of the test's own on the session's private bus, which also acts as the
// tray host: it records the items that register and reads, activates and clicks them.
import dbus from 'dbus-next';

const { Interface } = dbus.interface;
const READ = dbus.interface.ACCESS_READ;
const WATCHER = 'org.kde.StatusNotifierWatcher';
const ITEM = 'org.kde.StatusNotifierItem';

class Watcher extends Interface {
  constructor() {
    super(WATCHER);
    this.items = [];
  }

  RegisterStatusNotifierItem(service) {
    this.items.push(service);
    this.StatusNotifierItemRegistered(service);
  }

  RegisterStatusNotifierHost() {}

  get RegisteredStatusNotifierItems() { return this.items; }
  get IsStatusNotifierHostRegistered() { return true; }
  get ProtocolVersion() { return 0; }

  StatusNotifierItemRegistered(service) { return service; }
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
  signals: { StatusNotifierItemRegistered: { signature: 's' } },
});

// Plain values out of dbus-next's variants, all the way down.
function plain(value) {
  if (value instanceof dbus.Variant) return plain(value.value);
  if (Buffer.isBuffer(value)) return value;
  if (Array.isArray(value)) return value.map(plain);
  if (value && typeof value === 'object') return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, plain(v)]));
  return value;
}

export async function startWatcher(session) {
  const bus = dbus.sessionBus({ busAddress: session.env.DBUS_SESSION_BUS_ADDRESS });
  const watcher = new Watcher();
  bus.export('/StatusNotifierWatcher', watcher);
  const reply = await bus.requestName(WATCHER, dbus.NameFlag.DO_NOT_QUEUE);
  if (reply !== dbus.RequestNameReply.PRIMARY_OWNER) throw new Error(`the watcher's name was not ours (${reply})`);
  return {
    items: watcher.items,
    // The registered item as a tray host sees it.
    async item(service) {
      const object = await bus.getProxyObject(service, '/StatusNotifierItem');
      const properties = object.getInterface('org.freedesktop.DBus.Properties');
      const item = object.getInterface(ITEM);
      return {
        properties: async () => plain(await properties.GetAll(ITEM)),
        activate: (x, y) => item.Activate(x, y),
        contextMenu: (x, y) => item.ContextMenu(x, y),
        menu: async (path) => {
          const menu = (await bus.getProxyObject(service, path)).getInterface('com.canonical.dbusmenu');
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
    },
    stop: () => bus.disconnect(),
  };
}
