// GTK dialogs of the real program, driven with xdotool.
import { waitFor } from './x11.js';

function findWindows(session, pid, title) {
  try {
    return session.x('xdotool', ['search', '--all', '--onlyvisible', '--pid', String(pid), '--name', `^${title}$`]).trim().split('\n').filter(Boolean);
  } catch {
    return [];
  }
}

export function dialogOpen(session, pid, title = 'Save File') {
  return findWindows(session, pid, title).length > 0;
}

export function waitForDialog(session, pid, title = 'Save File') {
  return waitFor(() => findWindows(session, pid, title)[0], { timeout: 30000, what: `the "${title}" dialog` });
}

export function waitForDialogGone(session, pid, title = 'Save File') {
  return waitFor(() => findWindows(session, pid, title).length === 0, { timeout: 30000, what: `the "${title}" dialog to close` });
}

async function focus(session, id) {
  session.x('xdotool', ['windowactivate', '--sync', id]);
  await waitFor(() => session.x('xdotool', ['getactivewindow']).trim() === id, { what: 'the dialog focus' });
}

// The text of the focused field (the file name field of a save dialog), read through the clipboard.
export async function focusedFieldText(session, id) {
  await focus(session, id);
  session.x('xdotool', ['key', '--clearmodifiers', 'ctrl+a', 'ctrl+c']);
  return waitFor(() => session.x('xclip', ['-selection', 'clipboard', '-o']), { what: 'the field text on the clipboard' });
}

// Replaces the file name with `path` (a full path is taken as it is) and confirms.
export async function typePathAndConfirm(session, id, path) {
  await focus(session, id);
  session.x('xdotool', ['key', '--clearmodifiers', 'ctrl+a']);
  session.x('xdotool', ['type', '--delay', '20', path]);
  session.x('xdotool', ['key', 'Return']);
}

export async function cancelDialog(session, id) {
  await focus(session, id);
  session.x('xdotool', ['key', 'Escape']);
}
