// Making a picture the base image of the editor: the canvas takes its size, the document
// starts empty, and the status line shows the size.
import { editor, clearDocument } from './state.js';
import { canvasEl, redrawCanvas, fitEditorCanvas } from './canvas.js';
import { removeStrayTextEditors, finishActiveText } from './text.js';
import { setStatus } from '../base/status.js';
import { loadImage } from '../base/domHelpers.js';

// Makes the picture in a data URL the new base image. Resolves with true once it is applied,
// or false when the picture cannot be decoded (then nothing changes). When calls overlap, each
// applies its picture as it finishes decoding, so the last to finish wins.
export async function loadBaseImage(dataUrl) {
  removeStrayTextEditors();
  let img;
  try {
    img = await loadImage(dataUrl);
  } catch {
    return false;
  }
  applyBasePicture(img, img.naturalWidth, img.naturalHeight);
  return true;
}

// Makes a picture that is already in pixels (the crop's own canvas) the new base image at once,
// with no encoding and decoding in between: the same pixels, one to one.
export function setBaseCanvas(picture) {
  removeStrayTextEditors();
  applyBasePicture(picture, picture.width, picture.height);
}

function applyBasePicture(picture, width, height) {
  finishActiveText();
  const canvas = canvasEl();
  editor.baseImage = picture;
  canvas.width = width;
  canvas.height = height;
  canvas.hidden = false;
  fitEditorCanvas();
  const hint = document.getElementById('hint');
  if (hint) hint.hidden = true;
  // A drag or transform of the old picture has nothing left to act on.
  clearDocument();
  redrawCanvas();
  setStatus(`${width} x ${height}`);
}
