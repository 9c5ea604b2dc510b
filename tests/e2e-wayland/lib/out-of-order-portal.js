// A desktop portal of the test's own in place of xdg-desktop-portal's frontend, for an order of
// answers the real frontend never gives: on the request of `method` it sends the Response with
// `code` first and then fails the method call itself. Every other request is answered as the
// frontend does: the request's handle, then a Response that grants it.
import dbus from 'dbus-next';

const { Message, Variant } = dbus;
const PATH = '/org/freedesktop/portal/desktop';
const SHORTCUTS = 'org.freedesktop.portal.GlobalShortcuts';

// The client's part of a request or session path: its unique name without the colon, dots as
// underscores.
const senderPart = (sender) => sender.slice(1).replace(/\./g, '_');

export async function startOutOfOrderPortal(busAddress, { method, code }) {
  const bus = dbus.sessionBus({ busAddress });
  bus.on('error', () => {}); // the session's bus goes away first when the session stops
  const calls = [];
  bus.addMethodHandler((msg) => {
    if (msg.path !== PATH || msg.interface !== SHORTCUTS) return false;
    const options = { CreateSession: msg.body[0], ListShortcuts: msg.body[1], BindShortcuts: msg.body[3] }[msg.member];
    if (!options?.handle_token) return false;
    calls.push(msg.member);
    const handle = `${PATH}/request/${senderPart(msg.sender)}/${options.handle_token.value}`;
    // A fresh session holds no shortcuts, so ListShortcuts lists none.
    const results = {
      CreateSession: () => ({ session_handle: new Variant('o', `${PATH}/session/${senderPart(msg.sender)}/${options.session_handle_token.value}`) }),
      ListShortcuts: () => ({ shortcuts: new Variant('a(sa{sv})', []) }),
      BindShortcuts: () => ({ shortcuts: new Variant('a(sa{sv})', msg.body[1].map(([id]) => [id, { trigger_description: new Variant('s', 'Print') }])) }),
    }[msg.member]();
    const respond = (answer) => bus.send(Message.newSignal(handle, 'org.freedesktop.portal.Request', 'Response', 'ua{sv}', [answer, answer === 0 ? results : {}]));
    if (msg.member === method) {
      respond(code);
      bus.send(Message.newError(msg, 'org.freedesktop.DBus.Error.Failed', 'the portal failed after it answered'));
    } else {
      bus.send(Message.newMethodReturn(msg, 'o', [handle]));
      respond(0);
    }
    return true;
  });
  await bus.requestName('org.freedesktop.portal.Desktop', dbus.NameFlag.DO_NOT_QUEUE);
  return {
    calls,
    stop() {
      bus.send = () => {};
      bus.disconnect();
    },
  };
}
