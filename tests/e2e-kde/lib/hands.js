// The user's hands in the KDE session: KWin's own pointer and keyboard, moved through its
// fake-input protocol by the small client in tests/e2e-kde/tools, at the screen places of page
// elements. Every pointer step waits until the page has seen it.
import { spawn } from 'node:child_process';
import { chmodSync, chownSync, copyFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { recordPointer } from '../../e2e/lib/desktop.js';
import { waitFor } from '../../e2e/lib/x11.js';

const here = dirname(fileURLToPath(import.meta.url));
const FAKE_INPUT = process.env.LUMARELLO_FAKE_INPUT || join(here, '../../../build/tests/e2e-kde/tools/lumarello-fake-input');
const BTN_LEFT = 272;
// A loaded machine with a software-rendered compositor can hold a pointer event back for a while.
const STEP_TIMEOUT = 45000;

// KWin's input devices as the session's user holds them: one connection for the session's life.
export async function startFakeInput(session) {
  const binary = join(session.bin, 'lumarello-fake-input');
  copyFileSync(FAKE_INPUT, binary);
  chownSync(binary, session.user.uid, session.user.gid);
  chmodSync(binary, 0o755);
  const proc = session.spawn('fake-input', binary, [], {}, { stdin: 'pipe' });
  let out = '';
  const waiting = [];
  proc.stdout.on('data', (d) => {
    out += d;
    for (let end; (end = out.indexOf('\n')) >= 0; out = out.slice(end + 1)) waiting.shift()?.resolve(out.slice(0, end));
  });
  proc.on('exit', () => {
    for (const w of waiting.splice(0)) w.reject(new Error(`the fake-input client exited: ${session.logs['fake-input'].trim()}`));
  });
  const answered = () => new Promise((resolve, reject) => waiting.push({ resolve, reject }));
  const first = await Promise.race([answered(), new Promise((resolve) => setTimeout(() => resolve('no answer in 20 s'), 20000))]);
  if (first !== 'ready') throw new Error(`KWin's fake input is not ready: ${first}`);
  const send = async (line) => {
    const answer = answered();
    proc.stdin.write(`${line}\n`);
    if ((await answer) !== 'ok') throw new Error(`fake input refused "${line}": ${session.logs['fake-input']}`);
  };
  return {
    move: (x, y) => send(`move ${Math.round(x)} ${Math.round(y)}`),
    button: (down) => send(`button ${BTN_LEFT} ${down ? 1 : 0}`),
    key: (code, down) => send(`key ${code} ${down ? 1 : 0}`),
  };
}

// Hands on one program's page: where its client area lies on the screen is measured by moving
// the pointer into the window and reading where the page saw it.
export function hands(input, app, windowFrame) {
  let origin = null;
  const seen = () => app.page.exec('return window.__pointerSeen');
  const self = {
    seen,
    async locate() {
      await recordPointer(app.page);
      let attempt = 0;
      origin = await waitFor(async () => {
        const frame = await windowFrame();
        if (!frame) return null;
        attempt += 1;
        const x = Math.round(frame.x + frame.width / 2) + (attempt % 7);
        const y = Math.round(frame.y + frame.height / 2) + (attempt % 5);
        const before = (await seen()).pointermove?.n ?? 0;
        await input.move(x, y);
        const move = await waitFor(async () => {
          const m = (await seen()).pointermove;
          return m && m.n > before ? m : null;
        }, { timeout: 3000, interval: 20, what: 'a pointer move in the page' }).catch(() => null);
        if (!move) return null;
        const place = { x: x - Math.round(move.x), y: y - Math.round(move.y) };
        // A second point confirms the place: right after mapping, KWin may still move the window.
        await input.move(x + 3, y + 2);
        const check = await waitFor(async () => {
          const m = (await seen()).pointermove;
          return m && m.n > move.n ? m : null;
        }, { timeout: 3000, interval: 20, what: 'a second pointer move in the page' }).catch(() => null);
        return check && Math.round(check.x) === x + 3 - place.x && Math.round(check.y) === y + 2 - place.y ? place : null;
      }, { timeout: 30000, what: 'the main window in place' });
      return origin;
    },
    async moveTo(x, y) {
      const [sx, sy] = [Math.round(origin.x + x), Math.round(origin.y + y)];
      await input.move(sx, sy);
      let last;
      await waitFor(async () => {
        last = (await seen()).pointermove;
        return last && Math.round(last.x) === sx - origin.x && Math.round(last.y) === sy - origin.y;
      }, { timeout: STEP_TIMEOUT, interval: 20, what: `the pointer at ${x}, ${y}` }).catch((error) => {
        throw new Error(`${error.message} (the page saw it last at ${last?.x}, ${last?.y})`);
      });
    },
    async button(down) {
      const type = down ? 'pointerdown' : 'pointerup';
      const before = (await seen())[type]?.n ?? 0;
      await input.button(down);
      await waitFor(async () => ((await seen())[type]?.n ?? 0) > before, { timeout: STEP_TIMEOUT, interval: 20, what: type });
    },
    // A press, moves in steps, and a release, in client coordinates.
    async drag(from, to, { steps = 10 } = {}) {
      await self.moveTo(from[0] + 1, from[1] + 1);
      await self.moveTo(...from);
      await self.button(true);
      for (let i = 1; i <= steps; i++) {
        await self.moveTo(from[0] + ((to[0] - from[0]) * i) / steps, from[1] + ((to[1] - from[1]) * i) / steps);
      }
      await self.button(false);
    },
  };
  return self;
}
