// The actions menu: the Actions button flips it, a press outside the actions group closes it.
// Each entry's own handler closes it first (closeActionsMenu).

function actionsMenu() {
  return document.getElementById('actionsMenu');
}

export function closeActionsMenu() {
  const menu = actionsMenu();
  if (menu) menu.hidden = true;
}

export function toggleActionsMenu() {
  const menu = actionsMenu();
  if (menu) menu.hidden = !menu.hidden;
}

export function closeActionsMenuOnOutsidePress(event) {
  const menu = actionsMenu();
  if (!menu || menu.hidden) return;
  const group = menu.closest('.actions-wrap');
  const target = event.target;
  if (group && target instanceof Node && group.contains(target)) return;
  menu.hidden = true;
}

// In the capture phase, so a press whose own handler stops it (a Shift-press that drags an open
// text editor, the text toolbar's move button) still closes the menu.
export function wireActionsMenu() {
  document.getElementById('actionsBtn')?.addEventListener('click', toggleActionsMenu);
  document.addEventListener('pointerdown', closeActionsMenuOnOutsidePress, true);
}
