// The shell's part of a window resize. The editor's own resize handling (canvas refit, text
// toolbar) is registered earlier and so runs first.
import { isSelectionStageOpen, fitSelectionCanvas, drawSelectionStage } from './selectionStage.js';
import { clampToolbar } from './toolbar.js';
import { editor } from '../editor/state.js';
import { commitActiveText } from '../editor/text.js';

export function onWindowResizeShell() {
  if (isSelectionStageOpen()) {
    fitSelectionCanvas();
    drawSelectionStage();
    return;
  }
  if (editor.activeTextEditor) commitActiveText();
  clampToolbar();
}

export function wireWindowResize() {
  window.addEventListener('resize', onWindowResizeShell);
}
