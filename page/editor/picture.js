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

// Makes a picture that is already in pixels the new base image at once, with no encoding and
// decoding in between: the same pixels, one to one. `region` is the part of the picture that
// becomes the base (a crop of the screenshot, read from the screenshot itself until
// ownBasePicture gives it a canvas of its own); without it, the whole picture.
export function setBaseCanvas(picture, region = { x: 0, y: 0, w: picture.width, h: picture.height }) {
  removeStrayTextEditors();
  applyBasePicture(picture, region.w, region.h, { x: region.x, y: region.y });
}

// Gives a base picture that is still a region of `source` a canvas of its own, so that `source`
// is no longer needed. Returns whether the editor has no further use for `source`: false while
// the base is the whole of it, or when no canvas of the region's size can be made (the region
// keeps serving then).
export function ownBasePicture(source) {
  if (editor.baseImage !== source) return true;
  const { x, y } = editor.baseOrigin;
  const { width, height } = canvasEl();
  const whole = { w: source.naturalWidth || source.width, h: source.naturalHeight || source.height };
  if (x === 0 && y === 0 && width === whole.w && height === whole.h) return false;
  const own = document.createElement('canvas');
  own.width = width;
  own.height = height;
  const ctx = own.getContext('2d');
  if (!ctx) return false;
  ctx.imageSmoothingEnabled = false;
  // One to one; a rounding pixel past the source's edge stays transparent, as it is on screen.
  ctx.drawImage(source, x, y, width, height, 0, 0, width, height);
  editor.baseImage = own;
  editor.baseOrigin = { x: 0, y: 0 };
  return true;
}

function applyBasePicture(picture, width, height, origin = { x: 0, y: 0 }) {
  finishActiveText();
  const canvas = canvasEl();
  editor.baseImage = picture;
  editor.baseOrigin = origin;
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
