// What each button of the toolbar and of the actions menu does, by the button's id: the one place
// a button is tied to its action. The menu closes itself when one of its entries is clicked.
import { byId } from '../base/domHelpers.js';
import { setStatus } from '../base/status.js';
import { closeActionsMenu } from './menu.js';
import { startCapture } from './capture.js';
import { openAboutPanel } from './panels.js';
import { undoLastMarkup, clearWorkspace } from '../editor/undo.js';
import { toggleImageShadow } from '../editor/layers.js';
import { forgetSavePath, saveImage, saveImageAsReported } from '../export/export.js';
import { uploadImage, copyUploadedLink, openAdminGallery } from '../export/upload.js';
import { SETTINGS_NEEDED } from '../export/settings.js';
import { openSettingsPanel } from './settingsPanel.js';

// An action that needs the upload settings opens their panel when they are not there yet.
function orSettingsPanel(action) {
  return async () => {
    if (await action() === SETTINGS_NEEDED) openSettingsPanel();
  };
}

// Back to the empty workspace. The tool, the palette, the upload settings and the last link
// stay; the next Save asks for a file again.
function resetWorkspace() {
  clearWorkspace();
  forgetSavePath();
  setStatus('Workspace reset');
}

export const ACTIONS = {
  // The toolbar. The quick buttons stand beside the menu, and a key press on one of them is no
  // press outside it, so they close it themselves.
  captureBtn: startCapture,
  quickOpenImageBtn: () => {
    closeActionsMenu();
    byId('imageFileInput')?.click();
  },
  quickShadowBtn: () => {
    closeActionsMenu();
    toggleImageShadow();
  },
  undoBtn: undoLastMarkup,
  // The actions menu, in its order.
  resetBtn: resetWorkspace,
  saveBtn: saveImage,
  saveAsBtn: saveImageAsReported,
  uploadBtn: orSettingsPanel(uploadImage),
  linkBtn: copyUploadedLink,
  settingsMenuBtn: openSettingsPanel,
  galleryMenuBtn: orSettingsPanel(openAdminGallery),
  aboutBtn: openAboutPanel,
};

export function wireActions() {
  for (const [id, action] of Object.entries(ACTIONS)) {
    byId(id)?.addEventListener('click', () => { action(); });
  }
}
