// The status line: the whole text at the top of the workspace and a short form on the toolbar.

const MINI_STATUS_LENGTH = 16;

// The toolbar's short form: texts of up to 16 characters whole, longer ones cut to 16 and "…".
export function shortStatus(text) {
  const chars = Array.from(String(text));
  return chars.length <= MINI_STATUS_LENGTH ? chars.join('') : `${chars.slice(0, MINI_STATUS_LENGTH).join('')}…`;
}

export function setStatus(text) {
  const value = String(text ?? '');
  const status = document.getElementById('status');
  const mini = document.getElementById('miniStatus');
  if (status) status.textContent = value;
  if (mini) mini.textContent = shortStatus(value);
}
