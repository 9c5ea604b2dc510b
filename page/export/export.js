// Flattening the editor canvas to PNG, and Save / Save As through the host's file command.
import { editor } from '../editor/state.js';
import { paintDocument } from '../editor/canvas.js';
import { finishActiveText } from '../editor/text.js';
import { setStatus } from '../shell/status.js';
import { closeActionsMenu } from '../shell/menu.js';
import { invoke, saveDialog } from '../bridge.js';

const DEFAULT_SAVE_NAME = 'lumarello.png';
const PNG_FILTERS = [{ name: 'PNG Image', extensions: ['png'] }];

// The path of the last successful save, reused by Save; in memory only.
let lastSavePath = null;

export function initExportState() {
  lastSavePath = null;
}

export function getLastSavePath() {
  return lastSavePath;
}

// Reset Workspace forgets the file, so the next Save asks again.
export function clearLastSavePath() {
  lastSavePath = null;
}

const PNG_DATA_URL_START = 'data:image/png;base64,';

// The canvas as a PNG data URL, without the selection frame and handles. The document is painted
// once more, bare, on a canvas of the same size that is never shown, and read from there; the
// editor canvas keeps its selection on screen throughout. A picture larger than the engine can
// hold in a canvas comes back empty ("data:,"); that is refused with a text that says so, never
// handed on as a picture.
export function exportPngDataUrl() {
  finishActiveText();
  const shown = document.getElementById('canvas');
  const bare = document.createElement('canvas');
  bare.width = shown.width;
  bare.height = shown.height;
  try {
    if (editor.baseImage) paintDocument(bare, { showSelection: false });
    const url = bare.toDataURL('image/png');
    if (!url.startsWith(PNG_DATA_URL_START) || url.length === PNG_DATA_URL_START.length) {
      throw `the picture is too large to export (${shown.width} x ${shown.height})`;
    }
    return url;
  } finally {
    // Hands the pixels back at once rather than when the collector gets to the element.
    bare.width = 0;
    bare.height = 0;
  }
}

// Resolves with the written path, or null when there is nothing to save. A failed write rejects
// with the host's error text and leaves the last path and the status as they were.
export async function saveImageToPath(path) {
  finishActiveText();
  if (!editor.baseImage) {
    setStatus('Nothing to save');
    return null;
  }
  // Taken now: edits made while the write runs are not part of this file.
  const args = { dataUrl: exportPngDataUrl(), path };
  const saved = await invoke('save_png_to_path', args);
  lastSavePath = saved;
  setStatus('Saved');
  return saved;
}

export async function saveImageAs() {
  if (!editor.baseImage) {
    setStatus('Nothing to save');
    return;
  }
  const chosen = await saveDialog({ defaultPath: lastSavePath || DEFAULT_SAVE_NAME, filters: PNG_FILTERS });
  if (!chosen) {
    setStatus('Save canceled');
    return;
  }
  await saveImageToPath(chosen);
}

// A failure shown whole: a host error text as it is, an error object as "Name: message".
function failureText(error) {
  try {
    return String(error);
  } catch {
    return Object.prototype.toString.call(error);
  }
}

export async function saveImage() {
  closeActionsMenu();
  try {
    if (lastSavePath) await saveImageToPath(lastSavePath);
    else await saveImageAs();
  } catch (error) {
    setStatus(`Save failed: ${failureText(error)}`);
  }
}

export async function onSaveAsClick() {
  closeActionsMenu();
  try {
    await saveImageAs();
  } catch (error) {
    setStatus(`Save As failed: ${failureText(error)}`);
  }
}

export function wireSaveButtons() {
  document.getElementById('saveBtn')?.addEventListener('click', saveImage);
  document.getElementById('saveAsBtn')?.addEventListener('click', onSaveAsClick);
}
