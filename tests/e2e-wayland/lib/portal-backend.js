// The test's own desktop-portal backend, on the session's bus: the access dialog (which
// xdg-desktop-portal wants before it offers screenshots at all; a real desktop shows its own)
// and global shortcuts (Debian's wlroots backend has none). xdg-desktop-portal's real frontend
// sits between it and the program.
import dbus from 'dbus-next';
import { pathToFileURL } from 'node:url';

const { Interface, method, signal } = dbus.interface;
const { Variant } = dbus;

export const BACKEND_NAME = 'org.freedesktop.impl.portal.desktop.lumarellotest';
const OBJECT_PATH = '/org/freedesktop/portal/desktop';

// The portal file that lists this backend for sway sessions, beside the wlr one. With
// `screenshot` it serves screenshots too, ahead of the wlr backend (the frontend takes the first
// file by name that serves an interface), for answers a real desktop gives rarely.
export function portalFile({ screenshot = false } = {}) {
  const screenshots = screenshot ? 'org.freedesktop.impl.portal.Screenshot;' : '';
  return `[portal]
DBusName=${BACKEND_NAME}
Interfaces=org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.GlobalShortcuts;${screenshots}
UseIn=sway;
`;
}

// Answers screenshot requests as `answer.mode` says: 'cancel' (at once, as a desktop that gives
// up by itself does), 'cancel-after-dialog' (3 s later, as a user dismissing a dialog), 'deny' (the
// desktop refused), 'no-uri' (success without a picture), 'picture' (success with the file
// that `answer.picture()` names, called as the desktop answers, so that it may write the file
// then, as a desktop does) or 'silent' (no answer at all).
class Screenshot extends Interface {
  constructor(answer) {
    super('org.freedesktop.impl.portal.Screenshot');
    this.answer = answer;
  }
  get version() {
    return 2;
  }
  async Screenshot() {
    switch (this.answer.mode) {
      case 'picture': return [0, { uri: new Variant('s', pathToFileURL(await this.answer.picture()).href) }];
      case 'cancel': return [1, {}];
      case 'cancel-after-dialog': await new Promise((resolve) => setTimeout(resolve, 3000)); return [1, {}];
      case 'deny': return [2, {}];
      case 'no-uri': return [0, {}];
      default: return new Promise(() => {});
    }
  }
}
Screenshot.configureMembers({
  properties: { version: { signature: 'u', access: dbus.interface.ACCESS_READ } },
  methods: { Screenshot: { inSignature: 'ossa{sv}', outSignature: 'ua{sv}' } },
});

class Access extends Interface {
  // Grants every request, as a user clicking "Allow" would.
  AccessDialog() {
    return [0, {}];
  }
}
Access.configureMembers({
  methods: { AccessDialog: { inSignature: 'osssssa{sv}', outSignature: 'ua{sv}' } },
});

class Session extends Interface {
  constructor(onClose) {
    super('org.freedesktop.impl.portal.Session');
    this.onClose = onClose;
  }
  Close() {
    this.onClose();
  }
}
Session.configureMembers({ methods: { Close: {} }, signals: { Closed: { signature: '' } } });

class GlobalShortcuts extends Interface {
  constructor(bus, refuse, trigger) {
    super('org.freedesktop.impl.portal.GlobalShortcuts');
    this.bus = bus;
    this.refuse = refuse;
    this.trigger = trigger;
    this.sessions = new Map(); // session path -> { appId, shortcuts }
    this.calls = [];
  }
  get version() {
    return 1;
  }
  CreateSession(handle, sessionHandle, appId, options) {
    this.calls.push({ method: 'CreateSession', appId });
    if (this.refuse === 'CreateSession') return [2, {}];
    const session = new Session(() => {
      this.sessions.delete(sessionHandle);
      this.bus.unexport(sessionHandle, session);
    });
    this.bus.export(sessionHandle, session);
    this.sessions.set(sessionHandle, { appId, shortcuts: [] });
    return [0, { session_id: new Variant('s', sessionHandle) }];
  }
  BindShortcuts(handle, sessionHandle, shortcuts) {
    const list = shortcuts.map(([id, props]) => ({
      id,
      description: props.description?.value,
      preferredTrigger: props.preferred_trigger?.value,
    }));
    this.calls.push({ method: 'BindShortcuts', shortcuts: list });
    if (this.refuse === 'BindShortcuts') return [1, {}];
    const session = this.sessions.get(sessionHandle);
    if (session) session.shortcuts = list;
    const bound = shortcuts.map(([id, props]) => [id, {
      description: props.description ?? new Variant('s', ''),
      trigger_description: new Variant('s', this.trigger),
    }]);
    return [0, { shortcuts: new Variant('a(sa{sv})', bound) }];
  }
  ListShortcuts(handle, sessionHandle) {
    const session = this.sessions.get(sessionHandle);
    const list = (session?.shortcuts ?? []).map((s) => [s.id, { description: new Variant('s', s.description ?? '') }]);
    return [0, { shortcuts: new Variant('a(sa{sv})', list) }];
  }
  Activated(sessionHandle, shortcutId, timestamp, options) {
    return [sessionHandle, shortcutId, timestamp, options];
  }
  Deactivated(sessionHandle, shortcutId, timestamp, options) {
    return [sessionHandle, shortcutId, timestamp, options];
  }
  ShortcutsChanged(sessionHandle, shortcuts) {
    return [sessionHandle, shortcuts];
  }
}
GlobalShortcuts.configureMembers({
  properties: { version: { signature: 'u', access: dbus.interface.ACCESS_READ } },
  methods: {
    CreateSession: { inSignature: 'oosa{sv}', outSignature: 'ua{sv}' },
    BindShortcuts: { inSignature: 'ooa(sa{sv})sa{sv}', outSignature: 'ua{sv}' },
    ListShortcuts: { inSignature: 'oo', outSignature: 'ua{sv}' },
  },
  signals: {
    Activated: { signature: 'osta{sv}' },
    Deactivated: { signature: 'osta{sv}' },
    ShortcutsChanged: { signature: 'oa(sa{sv})' },
  },
});

// Connects to the session's bus and owns the backend's name. `refuse` names a method that
// answers with a refusal instead ('CreateSession' or 'BindShortcuts'); `trigger` is the key it
// says it gave a bound shortcut ('' for none); with `screenshot` it serves screenshots, answered
// as `screenshotAnswer.mode` says.
export async function startPortalBackend(busAddress, { refuse = null, trigger = 'Print', screenshot = false } = {}) {
  const bus = dbus.sessionBus({ busAddress });
  bus.on('error', () => {}); // the session's bus goes away first when the session stops
  const access = new Access('org.freedesktop.impl.portal.Access');
  const shortcuts = new GlobalShortcuts(bus, refuse, trigger);
  bus.export(OBJECT_PATH, access);
  bus.export(OBJECT_PATH, shortcuts);
  const screenshotAnswer = { mode: 'silent' };
  if (screenshot) bus.export(OBJECT_PATH, new Screenshot(screenshotAnswer));
  await bus.requestName(BACKEND_NAME, dbus.NameFlag.DO_NOT_QUEUE);
  const timestamp = () => BigInt(Date.now()) * 1000n;
  const each = (fn) => {
    for (const path of shortcuts.sessions.keys()) fn(path);
  };
  return {
    calls: shortcuts.calls,
    screenshotAnswer,
    sessions: shortcuts.sessions,
    // The user presses and releases the bound key.
    press(id = 'print-screen') {
      each((path) => shortcuts.Activated(path, id, timestamp(), {}));
    },
    release(id = 'print-screen') {
      each((path) => shortcuts.Deactivated(path, id, timestamp(), {}));
    },
    stop() {
      // Messages still buffered when the bus goes away would be answered into a closed stream.
      bus.send = () => {};
      bus.disconnect();
    },
  };
}
