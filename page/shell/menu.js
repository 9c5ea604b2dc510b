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

export function wireActionsMenu() {
  document.getElementById('actionsBtn')?.addEventListener('click', toggleActionsMenu);
  document.addEventListener('pointerdown', closeActionsMenuOnOutsidePress);
}
