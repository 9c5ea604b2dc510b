// The window's key handling: PrintScreen, Delete / Backspace and Escape. Rules are tried in
// order; the first that applies ends the handling, and every other key does its usual work.
import { startCapture } from './capture.js';
import { isSelectionStageOpen, cancelSelectionStage } from './selectionStage.js';
import { editor } from '../editor/state.js';
import { deleteSelectedObject } from '../editor/undo.js';
import { cancelActiveText } from '../editor/text.js';

const NON_TYPING_INPUTS = new Set([
  'button', 'checkbox', 'color', 'file', 'hidden', 'image', 'radio', 'range', 'reset', 'submit',
]);

// True for elements in which Delete and Backspace edit typed characters.
export function takesTypedCharacters(element) {
  if (!element) return false;
  if (element.isContentEditable) return true;
  const tag = element.tagName;
  if (tag === 'TEXTAREA') return !element.readOnly && !element.disabled;
  if (tag === 'INPUT') {
    return !NON_TYPING_INPUTS.has((element.type || 'text').toLowerCase()) && !element.readOnly && !element.disabled;
  }
  return false;
}

export function onWindowKeyDown(event) {
  const key = event.key;
  if (key === 'PrintScreen') {
    event.preventDefault();
    startCapture();
    return;
  }
  if ((key === 'Delete' || key === 'Backspace')
      && !editor.activeTextEditor
      && editor.selectedIndex >= 0
      && !takesTypedCharacters(document.activeElement)) {
    event.preventDefault();
    deleteSelectedObject();
    return;
  }
  if (key === 'Escape' && editor.activeTextEditor) {
    event.preventDefault();
    cancelActiveText();
    return;
  }
  if (key === 'Escape' && isSelectionStageOpen()) {
    // Closing the stage also ends a drag under way, so a button released later crops nothing.
    cancelSelectionStage();
  }
}

export function wireWindowKeys() {
  window.addEventListener('keydown', onWindowKeyDown);
}
