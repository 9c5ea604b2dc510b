// xfce4-panel's status tray as the test reads and works it: the watcher it runs on the session
// bus, the panel's strip of the screen, and the pointer and keys on the item there (XTEST
// through xdotool).
import dbus from 'dbus-next';
import { pixelAt, readRoot } from '../../e2e/lib/screen.js';
import { waitFor } from '../../e2e/lib/x11.js';
import { compiledIcon, iconPixels } from '../../e2e/lib/tray-icon.js';
import { PANEL_COLOUR, PANEL_HEIGHT } from './session.js';

// The items that the panel's watcher lists, as it answers.
export function registeredItems(session) {
  const reply = session.exec('dbus-send', ['--session', '--print-reply', '--dest=org.kde.StatusNotifierWatcher', '/StatusNotifierWatcher',
    'org.freedesktop.DBus.Properties.Get', 'string:org.kde.StatusNotifierWatcher', 'string:RegisteredStatusNotifierItems']);
  return [...reply.matchAll(/string "([^"]*)"/g)].map((m) => m[1]);
}

// The panel's strip of the screen as {width, height, rgba}.
export function panelStrip(session) {
  const screen = readRoot(session);
  return { width: screen.width, height: PANEL_HEIGHT, rgba: screen.data.subarray(0, screen.width * PANEL_HEIGHT * 4) };
}

// Where the program's icon shows in the panel: its pixels' count and box, once there are enough.
export function iconInPanel(session) {
  return iconPixels(panelStrip(session), compiledIcon(), PANEL_COLOUR);
}

export async function waitForIcon(session) {
  return waitFor(() => { const seen = iconInPanel(session); return seen.count >= 120 ? seen : null; }, { timeout: 60000, what: 'the icon in the panel\'s tray' });
}

// The screen point at the middle of the icon's box.
export function middleOf(box) {
  return [Math.round((box.left + box.right) / 2), Math.round((box.top + box.bottom) / 2)];
}

export function clickAt(session, [x, y], button) {
  session.x('xdotool', ['mousemove', String(x), String(y), 'click', String(button)]);
}

// The menus the panel's tray has open now: its own popup windows, mapped, over the screen.
export function openMenus(session) {
  let ids = [];
  try {
    ids = session.x('xdotool', ['search', '--onlyvisible', '--classname', 'wrapper-2.0']).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
  return ids.filter((id) => {
    const m = session.x('xdotool', ['getwindowgeometry', id]).match(/Position: (\d+),(\d+)[\s\S]*Geometry: (\d+)x(\d+)/);
    return m && Number(m[3]) > 40 && Number(m[4]) > PANEL_HEIGHT;
  });
}

// A right click on the icon opens the panel's menu for the item; the keys then choose an entry
// by its place (1 = first), as a user walking it with the keyboard would.
export async function openPanelMenu(session, box) {
  clickAt(session, middleOf(box), 3);
  return waitFor(() => openMenus(session)[0], { what: 'the panel\'s menu for the item' });
}

export async function chooseFromPanelMenu(session, box, place) {
  const menu = await openPanelMenu(session, box);
  // Keys sent before the menu is drawn could reach it before it holds the keyboard.
  await waitFor(() => menuTextRows(session, menu) > 0, { what: 'the menu drawn' });
  session.x('xdotool', ['key', ...Array.from({ length: place }, () => 'Down'), 'Return']);
  await waitFor(() => !openMenus(session).includes(menu), { what: 'the menu to close' });
}

// The labels of the item's menu as the panel reads them over dbusmenu.
export async function itemMenuLabels(session, item) {
  const [service, path] = [item.slice(0, item.indexOf('/')), item.slice(item.indexOf('/'))];
  const bus = dbus.sessionBus({ busAddress: session.env.DBUS_SESSION_BUS_ADDRESS });
  try {
    const properties = (await bus.getProxyObject(service, path)).getInterface('org.freedesktop.DBus.Properties');
    const menuPath = (await properties.Get('org.kde.StatusNotifierItem', 'Menu')).value;
    const menu = (await bus.getProxyObject(service, menuPath)).getInterface('com.canonical.dbusmenu');
    const [, [, , children]] = await menu.GetLayout(0, -1, []);
    return children.map((child) => child.value[1].label?.value);
  } finally {
    bus.disconnect();
  }
}

// The panel's open menu as the screen shows it: its rows of text, counted as bands of dark pixels
// on the menu's light background, in the menu's inner part (its corners are rounded and show the
// screen behind them). A gap of a few pixel rows (the dot of an "i") stays within one row.
export function menuTextRows(session, menu) {
  const m = session.x('xdotool', ['getwindowgeometry', menu]).match(/Position: (\d+),(\d+)[\s\S]*Geometry: (\d+)x(\d+)/);
  const [left, top, width, height] = m.slice(1).map(Number);
  const screen = readRoot(session);
  const inset = 8;
  let rows = 0;
  let lastText = -Infinity;
  for (let y = top + inset; y < top + height - inset; y++) {
    let dark = 0;
    for (let x = left + inset; x < left + width - inset; x++) {
      const [r, g, b] = pixelAt(screen, x, y);
      if (r < 110 && g < 110 && b < 110) dark += 1;
    }
    if (dark < 2) continue;
    if (y - lastText > 4) rows += 1;
    lastText = y;
  }
  return rows;
}
