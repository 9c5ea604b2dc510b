// The program's icon in the XEmbed tray (trayer) and its menu, driven with xdotool.
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from './x11.js';

export async function trayIconWindow(session, pid) {
  return waitFor(() => {
    const ids = session.x('xdotool', ['search', '--pid', String(pid), '--name', '^Lumarello$']).trim().split('\n');
    for (const id of ids.filter(Boolean)) {
      const geometry = session.x('xdotool', ['getwindowgeometry', id]);
      const m = geometry.match(/Geometry: (\d+)x(\d+)/);
      if (m && Number(m[1]) > 10 && Number(m[1]) <= 48 && Number(m[2]) <= 48) return id;
    }
    return null;
  }, { what: 'the tray icon' });
}

export async function clickTray(session, icon, button) {
  session.x('xdotool', ['mousemove', '--window', icon, '6', '6']);
  await sleep(100);
  session.x('xdotool', ['click', String(button)]);
}

// Opens the menu with a right click and chooses an entry by its place (1 = first).
export async function chooseTrayEntry(session, icon, place) {
  await clickTray(session, icon, 3);
  await sleep(400);
  const keys = Array.from({ length: place }, () => 'Down');
  session.x('xdotool', ['key', ...keys, 'Return']);
}
