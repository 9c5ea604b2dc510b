// Files dragged from another program onto a window: a small GTK drag source (tests/e2e/tools)
// offers them over XDND and xdotool moves the pointer from it to the target.
import { spawn } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from './x11.js';

const here = dirname(fileURLToPath(import.meta.url));
export const DRAG_SOURCE = process.env.LUMARELLO_DRAG_SOURCE || join(here, '../../../build/tests/e2e/tools/lumarello-drag-source');

function windowCentre(session, id) {
  const out = session.x('xdotool', ['getwindowgeometry', id]);
  const [, x, y] = out.match(/Position: (-?\d+),(-?\d+)/);
  const [, w, h] = out.match(/Geometry: (\d+)x(\d+)/);
  return { x: Number(x) + Math.floor(Number(w) / 2), y: Number(y) + Math.floor(Number(h) / 2) };
}

// Shows the drag source for `paths` at (x, y) on the screen.
export async function startDragSource(session, paths, { x = 0, y = 0 } = {}) {
  const proc = spawn(DRAG_SOURCE, paths, { env: session.env, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '';
  let err = '';
  proc.stdout.on('data', (d) => { out += d; });
  proc.stderr.on('data', (d) => { err += d; });
  await waitFor(() => out.includes('ready\n') || proc.exitCode !== null, { timeout: 20000, what: 'the drag source' });
  if (proc.exitCode !== null) throw new Error(`the drag source exited: ${err}`);
  const id = await waitFor(() => session.x('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(proc.pid), '--name', '^lumarello-drag-source$']).trim().split('\n')[0], {
    what: 'the drag source window',
  });
  session.x('xdotool', ['windowmove', '--sync', id, String(x), String(y)]);
  return {
    id,
    dragEnded: () => out.includes('drag-end\n'),
    stop() {
      if (proc.exitCode === null) proc.kill('SIGTERM');
    },
  };
}

// Drags `paths` from a fresh drag source to the screen point `to`. The button is released only
// when `whileOver` reports true (the target has seen the drag), with the pointer still moving
// a little so that the target keeps getting positions.
export async function dragFiles(session, paths, { from = { x: 0, y: 0 }, to, whileOver = () => true }) {
  const source = await startDragSource(session, paths, from);
  try {
    const start = windowCentre(session, source.id);
    const move = (x, y) => session.x('xdotool', ['mousemove', String(Math.round(x)), String(Math.round(y))]);
    move(start.x, start.y);
    await sleep(100);
    session.x('xdotool', ['mousedown', '1']);
    for (let i = 1; i <= 20; i++) {
      const t = i / 20;
      move(start.x + (to.x - start.x) * t, start.y + (to.y - start.y) * t);
      await sleep(40);
    }
    let wiggle = 0;
    await waitFor(async () => {
      wiggle = (wiggle + 1) % 4;
      move(to.x + wiggle, to.y + wiggle);
      return whileOver();
    }, { timeout: 20000, interval: 150, what: 'the target to see the drag' });
    session.x('xdotool', ['mouseup', '1']);
    await waitFor(() => source.dragEnded(), { timeout: 20000, what: 'the end of the drag' });
  } finally {
    source.stop();
  }
}

export { recordHostEvents } from './host-events.js';
