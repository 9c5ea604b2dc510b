// The user's hands on the real program: pointer and keys through xdotool at the screen places of
// page elements (their client rectangles plus the window's place on the screen).
import { waitFor } from './x11.js';

// A loaded machine with several engines painting blurred panels in software can hold a pointer
// event back for many seconds.
const STEP_TIMEOUT = 45000;

// Where the window's client area starts on the screen, as the X server has placed it.
export function clientOrigin(session, windowId) {
  const info = session.x('xwininfo', ['-id', windowId]);
  return {
    x: Number(info.match(/Absolute upper-left X:\s+(-?\d+)/)[1]),
    y: Number(info.match(/Absolute upper-left Y:\s+(-?\d+)/)[1]),
    width: Number(info.match(/Width:\s+(\d+)/)[1]),
    height: Number(info.match(/Height:\s+(\d+)/)[1]),
  };
}

export function windowState(session, windowId) {
  return session.x('xprop', ['-id', windowId, '_NET_WM_STATE']);
}

// The X session's pointer, keys and window places, through xdotool and xwininfo.
export function xdotoolDevices(session, app) {
  return {
    // The main window's client area on the screen, or null while it is not shown.
    windowPlace() {
      const id = app.windowId();
      return id ? clientOrigin(session, id) : null;
    },
    moveTo: (x, y) => { session.x('xdotool', ['mousemove', String(x), String(y)]); },
    button: (down) => { session.x('xdotool', [down ? 'mousedown' : 'mouseup', '1']); },
    key: (...keys) => { session.x('xdotool', ['key', '--clearmodifiers', ...keys]); },
    type: (text) => { session.x('xdotool', ['type', '--delay', '40', text]); },
  };
}

// Makes the page record the last pointer down, move and up it saw (client point and a running
// count), read back as `window.__pointerSeen`.
export function recordPointer(page) {
  return page.exec(`
    if (!window.__pointerSeen) {
      window.__pointerSeen = { count: 0 };
      for (const type of ['pointerdown', 'pointermove', 'pointerup']) {
        window.addEventListener(type, (e) => {
          const s = window.__pointerSeen;
          s.count += 1;
          s[type] = { x: e.clientX, y: e.clientY, n: s.count };
        }, { capture: true, passive: true });
      }
    }`);
}

// A desktop for one running program: maps client points to the screen and acts there. Every
// pointer step waits until the page has seen it, so that no step is merged into a later one
// while the web process is busy. `devices` moves the pointer and presses keys (xdotool unless
// the session has its own way).
export function desktop(session, app, devices = xdotoolDevices(session, app)) {
  let origin = null;
  let at = null;
  const seen = () => app.page.exec('return window.__pointerSeen');
  const hands = {
    // Reads the window's place again (after it was shown, maximized or moved). The place the X
    // server reports counts once the page has seen the pointer where that place puts it: right
    // after mapping, the window manager may still move the window.
    async locate() {
      await recordPointer(app.page);
      let attempt = 0;
      origin = await waitFor(async () => {
        const place = await devices.windowPlace();
        if (!place) return null;
        attempt += 1;
        const [x, y] = [place.x + (place.width >> 1) + (attempt % 7), place.y + (place.height >> 1) + (attempt % 5)];
        const before = (await seen()).pointermove?.n ?? 0;
        await devices.moveTo(x, y);
        const move = await waitFor(async () => {
          const m = (await seen()).pointermove;
          return m && m.n > before ? m : null;
        }, { timeout: 3000, interval: 20, what: 'a pointer move in the page' }).catch(() => null);
        return move && Math.round(move.x) === x - place.x && Math.round(move.y) === y - place.y ? place : null;
      }, { timeout: 30000, what: 'the main window in place' });
      at = null;
      return origin;
    },
    // What the page last saw of the pointer: {pointerdown, pointermove, pointerup}, each {x, y, n}.
    seen,
    toScreen(x, y) {
      return [Math.round(origin.x + x), Math.round(origin.y + y)];
    },
    async moveTo(x, y) {
      const [sx, sy] = hands.toScreen(x, y);
      if (at && at[0] === sx && at[1] === sy) return;
      // From an unknown place, step beside the target first, so that the last step is a move.
      if (!at) await devices.moveTo(sx + 1, sy + 1);
      at = [sx, sy];
      await devices.moveTo(sx, sy);
      let last;
      await waitFor(async () => {
        last = (await seen()).pointermove;
        return last && Math.round(last.x) === sx - origin.x && Math.round(last.y) === sy - origin.y;
      }, { timeout: STEP_TIMEOUT, interval: 20, what: `the pointer at ${x}, ${y}` }).catch((error) => {
        throw new Error(`${error.message} (the page saw it last at ${last?.x}, ${last?.y})`);
      });
    },
    async button(down, type) {
      const before = (await seen())[type]?.n ?? 0;
      await devices.button(down);
      await waitFor(async () => ((await seen())[type]?.n ?? 0) > before, { timeout: STEP_TIMEOUT, interval: 20, what: type });
    },
    press: () => hands.button(true, 'pointerdown'),
    release: () => hands.button(false, 'pointerup'),
    async clickAt(x, y) {
      await hands.moveTo(x, y);
      await hands.press();
      await hands.release();
    },
    // A press, moves in steps, and a release, in client coordinates.
    async drag(from, to, { steps = 10 } = {}) {
      await hands.moveTo(...from);
      await hands.press();
      for (let i = 1; i <= steps; i++) {
        await hands.moveTo(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
      }
      await hands.release();
    },
    async centreOf(selector) {
      const r = await waitFor(async () => {
        const rect = await app.page.rect(selector);
        return rect && rect.width > 0 && rect.height > 0 ? rect : null;
      }, { what: `${selector} on screen` });
      return [r.x + r.width / 2, r.y + r.height / 2];
    },
    async click(selector) {
      await hands.clickAt(...(await hands.centreOf(selector)));
    },
    // Keys and typing go to whichever window has the focus.
    key: (...keys) => devices.key(...keys),
    type: (text) => devices.type(text),
  };
  return hands;
}
