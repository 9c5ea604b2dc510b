// The selection stage: a full-window layer showing the whole screenshot, on which the user
// drags the rectangle to crop. The stage canvas works in CSS pixels; the crop is copied from the
// screenshot's own pixels, so the base image keeps the display's full resolution.
import { setStatus } from '../base/status.js';
import { byId, capturePointer } from '../base/domHelpers.js';
import { setBaseCanvas, ownBasePicture } from '../editor/picture.js';
import { FRAME_COLOR, UI_FONT_FAMILIES } from '../editor/style.js';
import { clampToolbar } from './toolbar.js';
import {
  computeSelectionFit, selectionBox, selectionToCropRect, isCropLargeEnough, cropSizeLabel,
} from './selectionGeometry.js';

const DIMMING = 'rgba(0, 0, 0, 0.32)';
const TINT = 'rgba(69, 220, 255, 0.12)';
const LABEL_COLOR = '#eaf9ff';
const LABEL_FONT = `13px ${UI_FONT_FAMILIES}`;
// How long a crop is read from its screenshot at most, when no frame comes to end it sooner.
const COPY_OUT_LATEST_MS = 1000;

// The stage's state. The selection and fit stay after the stage closes; the screenshot is let
// go with the stage, or, after a crop, once the editor has copied out what it needs.
const stageState = {
  screenshot: null, // decoded image of the latest capture
  selecting: false, // a drag on the stage is under way
  dragStart: null,  // {x, y} in stage pixels
  selection: null,  // {x1, y1, x2, y2} in stage pixels
  fit: null,        // where the screenshot is drawn on the stage
  // The stage without its dimming, drawn once per fit: the picture scaled into the stage. Each
  // repaint copies from it one to one instead of scaling the whole screenshot again, which at
  // 4K costs the page more than a frame for every pointer move.
  backdrop: null,
  decorated: null,  // {x, y, w, h}: where the last repaint put the selection's frame and label
  frameAsked: 0,    // the animation frame asked for to paint a changed selection, or 0
};

export function initSelectionStageState() {
  stageState.screenshot = null;
  stageState.selecting = false;
  stageState.dragStart = null;
  stageState.selection = null;
  stageState.fit = null;
  stageState.backdrop = null;
  stageState.decorated = null;
  stageState.frameAsked = 0;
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
  stageState.backdrop = null;
  stageState.decorated = null;
  cancelSelectionPaint();
  releaseScreenshot();
  byId('workspace')?.classList.remove('stage-open');
  const toolbar = byId('toolbar');
  if (toolbar) toolbar.hidden = false;
  // The toolbar was hidden while the window changed size, or, for a program started in the tray
  // whose first frame was the stage, it was never placed: it is put back inside the window.
  clampToolbar();
}

// A screen-sized picture held for nothing would stay in memory until the next capture; a
// canvas of the stage's own gives its pixels back at once.
function releaseScreenshot() {
  const shot = stageState.screenshot;
  stageState.screenshot = null;
  releaseCanvas(shot);
}

function releaseCanvas(picture) {
  if (picture instanceof HTMLCanvasElement) {
    picture.width = 0;
    picture.height = 0;
  }
}

export function fitSelectionCanvas() {
  const canvas = byId('selectionCanvas');
  canvas.width = window.innerWidth;
  canvas.height = window.innerHeight;
  stageState.backdrop = null;
  const shot = stageState.screenshot;
  if (!shot) return;
  stageState.fit = computeSelectionFit(canvas.width, canvas.height, shot.naturalWidth ?? shot.width,
    shot.naturalHeight ?? shot.height);
}

// The backdrop is made at the first change of the selection, not when the stage opens: the
// first frame then waits for no second window-sized canvas.
function stageBackdrop(canvas) {
  const backdrop = stageState.backdrop;
  if (backdrop && backdrop.width === canvas.width && backdrop.height === canvas.height) return backdrop;
  const made = document.createElement('canvas');
  made.width = canvas.width;
  made.height = canvas.height;
  paintPicture(made.getContext('2d'), null, { x: 0, y: 0, w: made.width, h: made.height });
  stageState.backdrop = made;
  return made;
}

// The picture on black inside `area`: copied from the backdrop when there is one, else scaled
// from the screenshot, which gives the same pixels.
function paintPicture(ctx, backdrop, area) {
  if (backdrop) {
    ctx.drawImage(backdrop, area.x, area.y, area.w, area.h, area.x, area.y, area.w, area.h);
    return;
  }
  const { screenshot: shot, fit } = stageState;
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  ctx.fillStyle = '#000000';
  ctx.fillRect(area.x, area.y, area.w, area.h);
  ctx.drawImage(shot, fit.dx, fit.dy, fit.dw, fit.dh);
}

// The whole stage, as after opening or a resize.
export function drawSelectionStage() {
  const canvas = byId('selectionCanvas');
  if (!stageState.screenshot || !stageState.fit) return;
  paintStage(canvas, { x: 0, y: 0, w: canvas.width, h: canvas.height }, stageState.backdrop);
}

// After the selection changed: only where its old or new frame and label lie, so on a large
// screen the engine redisplays the strip a pointer move changed, not the whole window.
function redrawSelection() {
  const canvas = byId('selectionCanvas');
  if (!stageState.screenshot || !stageState.fit) return;
  const backdrop = stageBackdrop(canvas);
  const before = stageState.decorated;
  const now = decorationExtent(canvas.getContext('2d'));
  if (!before || !now) {
    paintStage(canvas, { x: 0, y: 0, w: canvas.width, h: canvas.height }, backdrop);
    return;
  }
  const x = Math.max(0, Math.min(before.x, now.x));
  const y = Math.max(0, Math.min(before.y, now.y));
  const right = Math.min(canvas.width, Math.max(before.x + before.w, now.x + now.w));
  const bottom = Math.min(canvas.height, Math.max(before.y + before.h, now.y + now.h));
  if (right > x && bottom > y) paintStage(canvas, { x, y, w: right - x, h: bottom - y }, backdrop);
  stageState.decorated = now;
}

// A changed selection is painted with the next frame, once however many pointer moves came
// before it: at 4K a large repaint takes the engine longer than moves take to come, and a release
// that crops then meets no repaint that nobody will see.
function askSelectionPaint() {
  if (stageState.frameAsked) return;
  stageState.frameAsked = requestAnimationFrame(() => {
    stageState.frameAsked = 0;
    if (isSelectionStageOpen()) redrawSelection();
  });
}

function cancelSelectionPaint() {
  if (stageState.frameAsked) cancelAnimationFrame(stageState.frameAsked);
  stageState.frameAsked = 0;
}

// Whole pixels around everything the selection paints: its box with the frame's stroke and
// antialiasing, and the size label, which may stand out of a small box.
function decorationExtent(ctx) {
  const { selection: sel, fit } = stageState;
  if (!sel) return null;
  const { left, top, width, height } = selectionBox(sel);
  ctx.font = LABEL_FONT;
  const labelWidth = ctx.measureText(cropSizeLabel(selectionToCropRect(sel, fit))).width;
  const margin = 4;
  const x = Math.floor(left - margin);
  const y = Math.floor(top - margin);
  return {
    x, y,
    w: Math.ceil(Math.max(left + width, left + 8 + labelWidth) + margin) - x,
    h: Math.ceil(Math.max(top + height, top + 20 + 13) + margin) - y,
  };
}

// Paints the stage inside one rectangle of whole pixels; every call stays inside it, since the
// engine redisplays whatever a drawing call may have touched.
function paintStage(canvas, area, backdrop) {
  const { fit } = stageState;
  const ctx = canvas.getContext('2d');
  ctx.save();
  ctx.beginPath();
  ctx.rect(area.x, area.y, area.w, area.h);
  ctx.clip();
  paintPicture(ctx, backdrop, area);
  ctx.fillStyle = DIMMING;
  ctx.fillRect(area.x, area.y, area.w, area.h);
  stageState.decorated = decorationExtent(ctx);

  const sel = stageState.selection;
  if (sel) {
    const { left, top, width, height } = selectionBox(sel);
    ctx.save();
    ctx.beginPath();
    ctx.rect(left, top, width, height);
    ctx.clip();
    paintPicture(ctx, backdrop, area);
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
  ctx.restore();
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
  askSelectionPaint();
}

export function onSelectionPointerMove(e) {
  if (!stageState.selecting || !stageState.selection) return;
  const p = selectionPointFromEvent(e);
  stageState.selection.x2 = p.x;
  stageState.selection.y2 = p.y;
  askSelectionPaint();
}

export function onSelectionPointerUp() {
  if (!stageState.selecting) return;
  stageState.selecting = false;
  // A crop closes the stage in this same task, before any frame shows it, so the stage is
  // repainted only when it stays up; at 4K that repaint alone costs hundreds of milliseconds.
  cancelSelectionPaint();
  if (!cropClosesStage()) redrawSelection();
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
  // The editor shows the crop straight from the screenshot's pixels, one to one: encoding it as
  // PNG only to decode it again costs seconds at 4K, and copying it out first holds the editor's
  // first frame back by a screen-sized copy. That copy is made once the frame is on the screen,
  // and then the screenshot is let go.
  stageState.screenshot = null;
  closeSelectionStage();
  setBaseCanvas(shot, crop);
  const copyOut = () => {
    if (ownBasePicture(shot)) releaseCanvas(shot);
  };
  requestAnimationFrame(() => setTimeout(copyOut, 0));
  // A window closed to the tray at once shows no further frame; the copy is not left for it.
  setTimeout(copyOut, COPY_OUT_LATEST_MS);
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
