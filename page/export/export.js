// Flattening the editor canvas to PNG, and Save / Save As through the host's file command.
import { editor } from '../editor/state.js';
import { paintDocument } from '../editor/canvas.js';
import { finishActiveText } from '../editor/text.js';
import { setStatus } from '../base/status.js';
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
export function forgetSavePath() {
  lastSavePath = null;
}

function tooLarge(canvas) {
  return `the picture is too large to export (${canvas.width} x ${canvas.height})`;
}

const PNG_DATA_URL_START = 'data:image/png;base64,';
// The most bytes the host takes from the page at once.
const MAX_HOST_BYTES = 128 * 1024 * 1024;

// The engine's PNG of a canvas, for a picture whose pixels are more than the host takes. A canvas
// larger than the engine can hold has no pixels, and its PNG comes back empty ("data:,"): that is
// refused with the size, never handed on as a picture.
function enginePng(canvas) {
  const url = canvas.toDataURL('image/png');
  if (!url.startsWith(PNG_DATA_URL_START) || url.length === PNG_DATA_URL_START.length) throw tooLarge(canvas);
  return { dataUrl: url };
}

// The canvas's RGBA pixels, row by row ({pixels, width, height}), or, beyond what the host takes
// at once, its PNG ({dataUrl}). A canvas larger than the engine can hold has no pixels (reading
// them fails, or it has no size): that is refused with the size, never handed on.
function canvasPixels(canvas) {
  if (canvas.width === 0 || canvas.height === 0) throw tooLarge(canvas);
  if (canvas.width * canvas.height * 4 > MAX_HOST_BYTES) return enginePng(canvas);
  let image;
  try {
    image = canvas.getContext('2d')?.getImageData(0, 0, canvas.width, canvas.height);
  } catch {
    throw tooLarge(canvas);
  }
  if (!image || image.data.length !== canvas.width * canvas.height * 4) throw tooLarge(canvas);
  return { pixels: image.data, width: image.width, height: image.height };
}

// Whether the editor canvas shows anything that is not part of the picture: the selection frame
// and handles are drawn on it, nothing else is.
function decorationShown() {
  const i = editor.selectedIndex;
  return Number.isInteger(i) && i >= 0 && i < editor.objectList.length;
}

// The picture's pixels (as canvasPixels gives them), without the selection frame and handles. Without
// a selection the editor canvas holds exactly the picture and is read as it is. Otherwise the
// document is painted once more, bare, on a canvas of the same size that is never shown, and read
// from there, so the editor canvas keeps its selection on screen throughout.
//
// The host encodes them (save_png_to_path, encode_png_from_pixels) several times faster than the
// engine's own PNG; the bridge hands the bytes over ahead of the call, as one request body.
export function exportPixels() {
  finishActiveText();
  const shown = document.getElementById('canvas');
  if (!decorationShown()) return canvasPixels(shown);
  const bare = document.createElement('canvas');
  bare.width = shown.width;
  bare.height = shown.height;
  try {
    if (!bare.getContext('2d')) throw tooLarge(shown);
    if (editor.baseImage) paintDocument(bare, { showSelection: false });
    return canvasPixels(bare);
  } finally {
    // Hands the pixels back at once rather than when the collector gets to the element.
    bare.width = 0;
    bare.height = 0;
  }
}

// The picture as a PNG data URL, encoded by the host.
export async function exportPngDataUrl() {
  const exported = exportPixels();
  return exported.dataUrl ?? invoke('encode_png_from_pixels', exported);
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
  const args = { ...exportPixels(), path };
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
  try {
    if (lastSavePath) await saveImageToPath(lastSavePath);
    else await saveImageAs();
  } catch (error) {
    setStatus(`Save failed: ${failureText(error)}`);
  }
}

export async function saveImageAsReported() {
  try {
    await saveImageAs();
  } catch (error) {
    setStatus(`Save As failed: ${failureText(error)}`);
  }
}
