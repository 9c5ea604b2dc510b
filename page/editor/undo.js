// Taking things off the editor: deleting the selected object, Undo (which removes the last
// thing added) and clearing the workspace back to empty.
import { editor, clearDocument, selectedObject } from './state.js';
import { canvasEl, redrawCanvas } from './canvas.js';
import { cancelActiveText } from './text.js';
import { setStatus } from '../base/status.js';

function removeSelected() {
  editor.objectList.splice(editor.selectedIndex, 1);
  editor.selectedIndex = -1;
  editor.transformKind = null;
  editor.transformGrab = null;
  redrawCanvas();
}

export function deleteSelectedObject() {
  if (!selectedObject()) {
    setStatus('Nothing selected');
    return;
  }
  removeSelected();
  setStatus('Selected object deleted');
}

// Not a history: removes the first of these that applies.
export function undoLastMarkup() {
  if (editor.activeTextEditor) {
    cancelActiveText();
    return;
  }
  if (editor.pendingMark) {
    editor.pendingMark = null;
    editor.isDrawing = false;
    redrawCanvas();
    setStatus('Current mark canceled');
    return;
  }
  if (selectedObject()) {
    removeSelected();
    setStatus('Selected object removed');
    return;
  }
  if (editor.objectList.length > 0) {
    editor.objectList.pop();
    editor.selectedIndex = -1;
    redrawCanvas();
    setStatus('Undo');
    return;
  }
  setStatus('Nothing to undo');
}

// Back to the empty editor: no picture, no marks. The tool and the palette stay.
export function clearWorkspace() {
  cancelActiveText();
  editor.baseImage = null;
  editor.baseOrigin = { x: 0, y: 0 };
  clearDocument();
  const canvas = canvasEl();
  if (canvas) {
    canvas.hidden = true;
    canvas.getContext('2d').clearRect(0, 0, canvas.width, canvas.height);
  }
  const hint = document.getElementById('hint');
  if (hint) hint.hidden = false;
}
