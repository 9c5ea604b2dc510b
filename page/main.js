// Page start-up: runs once when the document has been parsed, in a fixed order, and calls no
// native command.
import { buildPageTree } from './shell/pageTree.js';
import { setStatus } from './base/status.js';
import { wirePanels, showFirstRunIfDue } from './shell/panels.js';
import { placeToolbar, wireToolbarDrag } from './shell/toolbar.js';
import { wireActionsMenu } from './shell/menu.js';
import { wireActions } from './shell/actions.js';
import { wireWindowKeys } from './shell/keys.js';
import { wireWindowResize } from './shell/resize.js';
import { initCaptureState, wireCaptureTriggers } from './shell/capture.js';
import { wireSelectionStage } from './shell/selectionStage.js';
import { initEditorState } from './editor/state.js';
import { initCanvasListeners } from './editor/canvas.js';
import { applyStoredPalette, wirePaletteControls } from './editor/palette.js';
import { wireToolButtons, wireCanvasPointer } from './editor/pointer.js';
import { initTextEditing } from './editor/text.js';
import { buildRuntimeTextToolbar } from './editor/textToolbar.js';
import { initImageLayers } from './editor/layers.js';
import { initExportState } from './export/export.js';
import { initUploadState } from './export/upload.js';
import { loadUploadConfig, isUploadConfigured, awaitLateUploadToken } from './export/settings.js';
import { wireSettingsPanel, wireSettingsFrame } from './shell/settingsPanel.js';

function start() {
  // 1. The element tree; from here on elements are found by id.
  buildPageTree(document.getElementById('app'));
  // 2. Editor and export state; the upload settings.
  initEditorState();
  initExportState();
  initUploadState();
  loadUploadConfig();
  // 3. The stored palette.
  applyStoredPalette();
  // 4. Capture state.
  initCaptureState();
  // 5. The editor's start-up listeners and subscriptions.
  initCanvasListeners();
  initTextEditing();
  initImageLayers();
  // 6. Panels, the runtime text toolbar, the toolbar's first place, the first-run panel.
  wirePanels();
  wireSettingsPanel();
  buildRuntimeTextToolbar();
  requestAnimationFrame(placeToolbar);
  showFirstRunIfDue();
  // 7. Tool buttons and style controls.
  wireToolButtons();
  wirePaletteControls();
  // 8. The start-select subscription.
  wireCaptureTriggers();
  // 9. Selection stage, window keys, canvas pointer.
  wireSelectionStage();
  wireWindowKeys();
  wireCanvasPointer();
  // 10. The toolbar's and the menu's buttons, the actions menu.
  wireActions();
  wireActionsMenu();
  // 11. Toolbar dragging, window resize, the settings panel's frame.
  wireToolbarDrag();
  wireWindowResize();
  wireSettingsFrame();
  // 12. The first status.
  setStatus(isUploadConfigured() ? 'Ready' : 'Set base URL');
  // A stored token that comes after the start makes the first status read as it would have.
  awaitLateUploadToken(() => setStatus('Ready'));
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', start, { once: true });
} else {
  start();
}
