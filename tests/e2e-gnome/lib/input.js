// A virtual pointer and keyboard through Mutter's RemoteDesktop D-Bus API, as a remote desktop
// tool drives GNOME. A session without a screen-cast stream takes only relative pointer motion,
// so a move to a screen point goes by the distance from where the shell says the pointer is.
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from '../../e2e/lib/x11.js';

const BTN_LEFT = 0x110;
const KEYSYMS = { Escape: 0xff1b, Return: 0xff0d, Print: 0xff61, Tab: 0xff09 };
const SHIFT = 0xffe1;

export async function startInput(bus, shell) {
  const service = 'org.gnome.Mutter.RemoteDesktop';
  const manager = (await bus.getProxyObject(service, '/org/gnome/Mutter/RemoteDesktop')).getInterface(service);
  const path = await manager.CreateSession();
  const session = (await bus.getProxyObject(service, path)).getInterface(`${service}.Session`);
  await session.Start();
  // A headless seat has no keyboard until the virtual one sends its first key, and that first key
  // goes nowhere: a Shift at the start makes the keyboard there for every client to come.
  await session.NotifyKeyboardKeysym(SHIFT, true);
  await session.NotifyKeyboardKeysym(SHIFT, false);
  const input = {
    async moveTo(x, y) {
      const [tx, ty] = [Math.round(x), Math.round(y)];
      let [px, py] = await shell.pointer();
      for (let attempt = 0; px !== tx || py !== ty; attempt++) {
        if (attempt === 5) throw new Error(`the pointer stays at ${px}, ${py} on its way to ${tx}, ${ty}`);
        await session.NotifyPointerMotionRelative(tx - px, ty - py);
        // The shell takes the motion in its own time; the next step goes from where it arrived.
        const from = [px, py];
        [px, py] = await waitFor(async () => {
          const now = await shell.pointer();
          return now[0] !== from[0] || now[1] !== from[1] ? now : null;
        }, { timeout: 5000, interval: 10, what: 'the pointer to move' }).catch(() => from);
      }
    },
    button: (down) => session.NotifyPointerButton(BTN_LEFT, down),
    async click(x, y, { double = false } = {}) {
      await input.moveTo(x, y);
      for (let i = 0; i < (double ? 2 : 1); i++) {
        await session.NotifyPointerButton(BTN_LEFT, true);
        await session.NotifyPointerButton(BTN_LEFT, false);
      }
    },
    async key(...names) {
      for (const name of names) {
        const sym = KEYSYMS[name] ?? (name.length === 1 ? name.codePointAt(0) : null);
        if (sym === null) throw new Error(`no keysym known for ${name}`);
        await session.NotifyKeyboardKeysym(sym, true);
        await session.NotifyKeyboardKeysym(sym, false);
      }
    },
    async type(text) {
      for (const ch of text) {
        await input.key(ch);
        await sleep(40);
      }
    },
  };
  return input;
}

// The devices of the page's hands (tests/e2e/lib/desktop.js) for one program in the session.
// The window's client area is found where the page sees the pointer: GNOME gives the frame,
// and the web view's place inside it is the toolkit's.
export function gnomeDevices(session, app) {
  const { input, shell } = session;
  return {
    async windowPlace() {
      const window = (await shell.windowsOf(app.proc.pid)).find((w) => w.shown && w.rect.width >= 200);
      if (!window) return null;
      const seen = () => app.page.exec('return window.__pointerSeen?.pointermove ?? null');
      const before = (await seen())?.n ?? 0;
      const [x, y] = [window.rect.x + (window.rect.width >> 1), window.rect.y + (window.rect.height >> 1)];
      await input.moveTo(x + 3, y + 3);
      await input.moveTo(x, y);
      const move = await waitFor(async () => {
        const m = await seen();
        return m && m.n > before ? m : null;
      }, { timeout: 5000, interval: 20, what: 'a pointer move in the page' }).catch(() => null);
      if (!move) return null;
      return { x: x - Math.round(move.x), y: y - Math.round(move.y), width: window.rect.width, height: window.rect.height };
    },
    moveTo: (x, y) => input.moveTo(x, y),
    button: (down) => input.button(down),
    key: (...keys) => input.key(...keys),
    type: (text) => input.type(text),
  };
}
