// The selection stage: a full-window layer showing the whole screenshot, on which the user
// drags the rectangle to crop. The stage canvas works in CSS pixels; the crop is copied from the
// screenshot's own pixels, so the base image keeps the display's full resolution.
import { setStatus } from '../base/status.js';
import { byId, capturePointer } from '../base/domHelpers.js';
import { setBaseCanvas } from '../editor/picture.js';
import { FRAME_COLOR, UI_FONT_FAMILIES } from '../editor/style.js';
import { clampToolbar } from './toolbar.js';
import {
  computeSelectionFit, selectionBox, selectionToCropRect, isCropLargeEnough, cropSizeLabel,
} from './selectionGeometry.js';

const DIMMING = 'rgba(0, 0, 0, 0.32)';
const TINT = 'rgba(69, 220, 255, 0.12)';
const LABEL_COLOR = '#eaf9ff';
const LABEL_FONT = `13px ${UI_FONT_FAMILIES}`;

// The stage's state. The screenshot, selection and fit stay after the stage closes; the next
// capture replaces them.
const stageState = {
  screenshot: null, // decoded image of the latest capture
  selecting: false, // a drag on the stage is under way
  dragStart: null,  // {x, y} in stage pixels
  selection: null,  // {x1, y1, x2, y2} in stage pixels
  fit: null,        // where the screenshot is drawn on the stage
};

export function initSelectionStageState() {
  stageState.screenshot = null;
  stageState.selecting = false;
  stageState.dragStart = null;
  stageState.selection = null;
  stageState.fit = null;
}

export function isSelectionStageOpen() {
  const stage = byId('selectionStage');
  return !!stage && !stage.hidden;
}

export function openSelectionStage(img) {
  stageState.screenshot = img;
  stageState.selection = null;
  stageState.dragStart = null;
  stageState.selecting = false;
  const toolbar = byId('toolbar');
  if (toolbar) toolbar.hidden = true;
  const palette = byId('textPalette');
  if (palette) palette.hidden = true;
  byId('selectionStage').hidden = false;
  byId('workspace')?.classList.add('stage-open');
  fitSelectionCanvas();
  drawSelectionStage();
  setStatus('Select area');
}

// A drag still under way ends here, so a button released later crops nothing. The stage canvas
// is never shown again as it is, so its pixels (the size of the window) are let go at once.
export function closeSelectionStage() {
  stageState.selecting = false;
  byId('selectionStage').hidden = true;
  const canvas = byId('selectionCanvas');
  canvas.width = 0;
  canvas.height = 0;
  byId('workspace')?.classList.remove('stage-open');
  const toolbar = byId('toolbar');
  if (toolbar) toolbar.hidden = false;
  // The toolbar was hidden while the window changed size, or, for a program started in the tray
  // whose first frame was the stage, it was never placed: it is put back inside the window.
  clampToolbar();
}

export function fitSelectionCanvas() {
  const canvas = byId('selectionCanvas');
  canvas.width = window.innerWidth;
  canvas.height = window.innerHeight;
  const shot = stageState.screenshot;
  if (!shot) return;
  stageState.fit = computeSelectionFit(canvas.width, canvas.height, shot.naturalWidth ?? shot.width,
    shot.naturalHeight ?? shot.height);
}

export function drawSelectionStage() {
  const shot = stageState.screenshot;
  const fit = stageState.fit;
  if (!shot || !fit) return;
  const canvas = byId('selectionCanvas');
  const ctx = canvas.getContext('2d');
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  ctx.fillStyle = '#000000';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  ctx.drawImage(shot, fit.dx, fit.dy, fit.dw, fit.dh);
  ctx.fillStyle = DIMMING;
  ctx.fillRect(0, 0, canvas.width, canvas.height);

  const sel = stageState.selection;
  if (!sel) return;
  const { left, top, width, height } = selectionBox(sel);
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top, width, height);
  ctx.clip();
  ctx.drawImage(shot, fit.dx, fit.dy, fit.dw, fit.dh);
  ctx.restore();

  ctx.strokeStyle = FRAME_COLOR;
  ctx.lineWidth = 2;
  ctx.setLineDash([8, 6]);
  ctx.strokeRect(left, top, width, height);
  ctx.setLineDash([]);
  ctx.fillStyle = TINT;
  ctx.fillRect(left, top, width, height);

  ctx.fillStyle = LABEL_COLOR;
  ctx.font = LABEL_FONT;
  ctx.textBaseline = 'alphabetic';
  ctx.textAlign = 'left';
  ctx.fillText(cropSizeLabel(selectionToCropRect(sel, fit)), left + 8, top + 20);
}

// Stage pixels, not clamped: with the pointer captured a drag may leave the window.
export function selectionPointFromEvent(e) {
  const rect = byId('selectionCanvas').getBoundingClientRect();
  return { x: e.clientX - rect.left, y: e.clientY - rect.top };
}

export function onSelectionPointerDown(e) {
  if (!stageState.screenshot) return;
  const p = selectionPointFromEvent(e);
  stageState.selecting = true;
  stageState.dragStart = p;
  stageState.selection = { x1: p.x, y1: p.y, x2: p.x, y2: p.y };
  capturePointer(e.currentTarget, e.pointerId);
  drawSelectionStage();
}

export function onSelectionPointerMove(e) {
  if (!stageState.selecting || !stageState.selection) return;
  const p = selectionPointFromEvent(e);
  stageState.selection.x2 = p.x;
  stageState.selection.y2 = p.y;
  drawSelectionStage();
}

export function onSelectionPointerUp() {
  if (!stageState.selecting) return;
  stageState.selecting = false;
  // A crop closes the stage in this same task, before any frame shows it, so the stage is
  // repainted only when it stays up; at 4K that repaint alone costs hundreds of milliseconds.
  if (!cropClosesStage()) drawSelectionStage();
  cropSelection();
}

// Escape on the stage: the stage closes, a drag under way ends and crops nothing.
export function cancelSelectionStage() {
  closeSelectionStage();
  setStatus('Capture canceled');
}

// A drag that the engine ends without a release (a cancelled pointer, a lost capture) ends as
// Escape would; after a release or Escape nothing is selecting any more, so this does nothing.
export function onSelectionPointerCancel() {
  if (!stageState.selecting) return;
  cancelSelectionStage();
}

function cropClosesStage() {
  const { selection, screenshot, fit } = stageState;
  return Boolean(selection && screenshot && fit) && isCropLargeEnough(selectionToCropRect(selection, fit));
}

export async function cropSelection() {
  const sel = stageState.selection;
  const shot = stageState.screenshot;
  if (!sel || !shot || !stageState.fit) return;
  const crop = selectionToCropRect(sel, stageState.fit);
  if (!isCropLargeEnough(crop)) {
    setStatus('Selection too small');
    return;
  }
  const out = document.createElement('canvas');
  out.width = crop.w;
  out.height = crop.h;
  const ctx = out.getContext('2d');
  ctx.imageSmoothingEnabled = false;
  // One to one; a rounding pixel past the screenshot's edge stays transparent. The canvas itself
  // becomes the base picture: encoding it as PNG only to decode it again costs seconds at 4K.
  ctx.drawImage(shot, crop.x, crop.y, crop.w, crop.h, 0, 0, crop.w, crop.h);
  closeSelectionStage();
  setBaseCanvas(out);
}

export function wireSelectionStage() {
  const canvas = byId('selectionCanvas');
  if (!canvas) return;
  canvas.addEventListener('pointerdown', onSelectionPointerDown);
  canvas.addEventListener('pointermove', onSelectionPointerMove);
  canvas.addEventListener('pointerup', onSelectionPointerUp);
  // A release that the engine hands to another element (the press began while a panel was
  // closing under the pointer) still ends the drag; after the canvas's own release this does
  // nothing, since nothing is selecting any more.
  window.addEventListener('pointerup', onSelectionPointerUp);
  canvas.addEventListener('pointercancel', onSelectionPointerCancel);
  canvas.addEventListener('lostpointercapture', onSelectionPointerCancel);
}
