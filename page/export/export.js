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
// Pictures up to this many bytes of pixels go to the host as pixels, which its encoder turns into
// the PNG several times faster than the engine does; the bridge carries at most 128 MiB a call,
// so larger ones are encoded by the engine.
const PIXEL_ROAD_LIMIT = 96 * 1024 * 1024;

function tooLarge(canvas) {
  return `the picture is too large to export (${canvas.width} x ${canvas.height})`;
}

// The document painted once more, bare (no selection frame or handles), on a canvas of the same
// size that is never shown, so the editor canvas keeps its selection on screen throughout;
// `read` takes what it needs from that canvas, which is then released. A canvas larger than the
// engine can hold has no pixels at all: one known pixel, written and read back, shows it.
function withBareCanvas(read) {
  const shown = document.getElementById('canvas');
  const bare = document.createElement('canvas');
  bare.width = shown.width;
  bare.height = shown.height;
  try {
    const ctx = bare.getContext('2d');
    if (!ctx) throw tooLarge(shown);
    ctx.fillStyle = '#010203';
    ctx.fillRect(0, 0, 1, 1);
    const probe = ctx.getImageData(0, 0, 1, 1).data;
    if (probe[0] !== 1 || probe[1] !== 2 || probe[2] !== 3 || probe[3] !== 255) throw tooLarge(shown);
    if (editor.baseImage) paintDocument(bare, { showSelection: false });
    return read(bare);
  } finally {
    // Hands the pixels back at once rather than when the collector gets to the element.
    bare.width = 0;
    bare.height = 0;
  }
}

// The engine's own PNG of the picture; an empty answer ("data:,") is refused with the size.
function enginePng(bare) {
  const url = bare.toDataURL('image/png');
  if (!url.startsWith(PNG_DATA_URL_START) || url.length === PNG_DATA_URL_START.length) throw tooLarge(bare);
  return url;
}

function fitsPixelRoad(canvas) {
  return canvas.width * canvas.height * 4 <= PIXEL_ROAD_LIMIT;
}

// Whether the editor canvas shows anything that is not part of the picture: the selection frame
// and handles are drawn on it, nothing else is.
function decorationShown() {
  const i = editor.selectedIndex;
  return Number.isInteger(i) && i >= 0 && i < editor.objectList.length;
}

// The picture as the host's commands take it: {pixels, width, height} (RGBA bytes, rows top
// down), or {dataUrl} for a picture too large for the bridge. Without a selection the editor
// canvas already holds exactly the picture and is read as it is; otherwise it is painted bare.
function exportPicture() {
  finishActiveText();
  const shown = document.getElementById('canvas');
  if (fitsPixelRoad(shown) && !decorationShown()) return { pixels: readPixels(shown), width: shown.width, height: shown.height };
  return withBareCanvas((bare) => {
    if (!fitsPixelRoad(bare)) return { dataUrl: enginePng(bare) };
    return { pixels: readPixels(bare), width: bare.width, height: bare.height };
  });
}

function readPixels(canvas) {
  try {
    return canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  } catch {
    throw tooLarge(canvas);
  }
}

// The picture as a PNG data URL: the host encodes the pixels (Upload posts its bytes).
export async function exportPngDataUrl() {
  const picture = exportPicture();
  if (picture.dataUrl) return picture.dataUrl;
  return invoke('encode_png_from_pixels', picture);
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
  const args = { ...exportPicture(), path };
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
