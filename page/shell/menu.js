// The actions menu: the Actions button flips it, a press outside the actions group closes it,
// and so does a click on any of its entries, before the entry's own action runs.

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

function closeActionsMenuOnEntryClick(event) {
  if (event.target instanceof Element && event.target.closest('button')) closeActionsMenu();
}

// In the capture phase, so a press whose own handler stops it (a Shift-press that drags an open
// text editor, the text toolbar's move button) still closes the menu, and an entry's click closes
// it before the entry acts.
export function wireActionsMenu() {
  document.getElementById('actionsBtn')?.addEventListener('click', toggleActionsMenu);
  document.addEventListener('pointerdown', closeActionsMenuOnOutsidePress, true);
  actionsMenu()?.addEventListener('click', closeActionsMenuOnEntryClick, true);
}
