// Pictures placed on the editor as image layers: from the file chooser, from files dropped onto
// the window (the host hands over their paths) and from drops the web engine delivers to the
// document itself. Also the drop-target highlight and the image layer's drop shadow.
import { editor, selectedObject } from './state.js';
import { canvasEl, redrawCanvas } from './canvas.js';
import { loadBaseImage } from './picture.js';
import { finishActiveText } from './text.js';
import { buildMark, IMAGE_LAYER_LOOK } from './mark.js';
import { fitImageLayer, firstDropPath, pathBaseName } from './layerFit.js';
import { setStatus } from '../base/status.js';
import { invoke, onDragDropEvent } from '../bridge.js';
import { loadImage, readFileAsDataUrl } from '../base/domHelpers.js';

export { firstDropPath };

const DRAG_ACTIVE = 'drag-active';

function isImageType(type) {
  return typeof type === 'string' && type.startsWith('image/');
}

function setDropHighlight(on) {
  document.getElementById('workspace')?.classList.toggle(DRAG_ACTIVE, on);
}

// Decodes the picture and adds it as a selected, centred layer; on an empty workspace it becomes
// the base image instead.
export async function addImageLayer(dataUrl, sourceName = 'image') {
  let picture;
  try {
    picture = await loadImage(dataUrl);
  } catch {
    setStatus('Image load failed');
    return;
  }
  if (!editor.baseImage) {
    loadBaseImage(dataUrl);
    return;
  }
  finishActiveText();
  const canvas = canvasEl();
  const box = fitImageLayer(canvas.width, canvas.height, picture.naturalWidth, picture.naturalHeight);
  editor.objectList.push(buildMark('image', box, IMAGE_LAYER_LOOK, { dataUrl, sourceName, image: picture }));
  editor.selectedIndex = editor.objectList.length - 1;
  redrawCanvas();
  setStatus('Image overlay added');
}

// --- the file chooser ---

export async function openChosenImageFile(file) {
  if (!file || !isImageType(file.type)) {
    setStatus('Choose an image file');
    return;
  }
  let dataUrl;
  try {
    dataUrl = await readFileAsDataUrl(file);
  } catch {
    setStatus('Image load failed');
    return;
  }
  await addImageLayer(dataUrl, file.name || 'image');
}

export function onImageFileChosen(event) {
  const input = event?.currentTarget || document.getElementById('imageFileInput');
  const file = input?.files?.[0];
  if (file) openChosenImageFile(file);
  // Cleared so that choosing the same file again is a new choice.
  if (input) input.value = '';
}

// --- drops the engine delivers to the document ---

// The first image file of a document drag, or null. While the drag moves the engine lists only
// the items' kinds and types (no file objects), so there the matching item stands for the file;
// at the drop the dropped files themselves are examined.
export function firstImageFile(event) {
  const transfer = event?.dataTransfer;
  if (!transfer) return null;
  const files = transfer.files;
  if (files && files.length > 0) {
    for (const file of files) if (isImageType(file.type)) return file;
    return null;
  }
  for (const item of transfer.items || []) {
    if (item.kind === 'file' && isImageType(item.type)) return item.getAsFile() || item;
  }
  return null;
}

function acceptImageDrag(event) {
  if (!firstImageFile(event)) return false;
  event.preventDefault();
  event.stopPropagation();
  setDropHighlight(true);
  setStatus('Drop image to edit');
  return true;
}

export function onDocumentDragEnter(event) {
  acceptImageDrag(event);
}

export function onDocumentDragOver(event) {
  if (acceptImageDrag(event)) event.dataTransfer.dropEffect = 'copy';
}

export function onDocumentDragLeave(event) {
  const { clientX: x, clientY: y } = event;
  // Leaving one element for another inside the window keeps the highlight.
  if (x <= 0 || y <= 0 || x >= window.innerWidth || y >= window.innerHeight) setDropHighlight(false);
}

export function onDocumentDrop(event) {
  if (!firstImageFile(event)) return;
  event.preventDefault();
  event.stopPropagation();
  setDropHighlight(false);
  loadDroppedFile(event);
}

export async function loadDroppedFile(event) {
  let file = firstImageFile(event);
  finishActiveText();
  if (file && !(file instanceof Blob)) file = file.getAsFile?.() || null;
  let dataUrl;
  try {
    if (!file) throw new Error('no dropped file');
    dataUrl = await readFileAsDataUrl(file);
  } catch {
    setStatus('Image load failed');
    return;
  }
  await addImageLayer(dataUrl, file.name || 'dropped image');
}

// --- drops the host delivers as window drop events ---

export async function listenNativeFileDrops() {
  try {
    await onDragDropEvent(onNativeDragDrop);
  } catch (error) {
    console.warn('Lumarello: window file drops are unavailable:', error);
  }
}

export async function onNativeDragDrop(event) {
  const payload = event?.payload;
  const type = payload?.type ?? event?.type ?? '';
  switch (type) {
    case 'enter':
    case 'over':
      // Every drag of files is highlighted; the files are only examined at the drop.
      setDropHighlight(true);
      setStatus('Drop image to edit');
      break;
    case 'leave':
      setDropHighlight(false);
      break;
    case 'drop':
      setDropHighlight(false);
      await loadDroppedPath(firstDropPath(payload));
      break;
    default:
      break;
  }
}

function errorMessage(error) {
  if (error && typeof error === 'object' && typeof error.message === 'string') return error.message;
  return String(error);
}

export async function loadDroppedPath(path) {
  if (!path) {
    setStatus('No dropped file path');
    return;
  }
  finishActiveText();
  setStatus('Loading dropped image...');
  let dataUrl;
  try {
    dataUrl = await invoke('load_image_file_as_data_url', { path });
  } catch (error) {
    setStatus(`Drop failed: ${errorMessage(error)}`);
    return;
  }
  await addImageLayer(dataUrl, pathBaseName(path) || 'dropped image');
}

// --- the drop shadow ---

export function toggleImageShadow() {
  const layer = selectedObject();
  if (!layer || layer.type !== 'image') {
    setStatus('Select an image layer first');
    return;
  }
  layer.shadow = !layer.shadow;
  redrawCanvas();
  setStatus(layer.shadow ? 'Image shadow on' : 'Image shadow off');
}

// --- start-up ---

// The editor's listeners for pictures; registered once, so one drop adds one picture.
export function initImageLayers() {
  document.getElementById('imageFileInput')?.addEventListener('change', onImageFileChosen);
  document.addEventListener('dragenter', onDocumentDragEnter, true);
  document.addEventListener('dragover', onDocumentDragOver, true);
  document.addEventListener('dragleave', onDocumentDragLeave, true);
  document.addEventListener('drop', onDocumentDrop, true);
  listenNativeFileDrops();
}
