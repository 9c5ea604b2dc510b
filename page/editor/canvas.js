// The editor canvas: its repaint and its place on screen. The canvas's pixel grid is the base
// image's pixel grid, so export paints the same grid.
import { editor, selectedObject } from './state.js';
import { drawObject, drawSelection } from './render.js';
import { onLayerImageReady } from './units/image.js';
import { paintedExtent } from './marks.js';
import {
  decorationRatio as ratioOf, fitCanvasDisplaySize, clientToCanvasPoint, unionRect, clampRect, rectsOverlap,
} from './geometry.js';

export function canvasEl() {
  return document.getElementById('canvas');
}

// Start-up: the editor begins empty, with the canvas hidden; layers decoded later repaint it.
export function initCanvasListeners() {
  onLayerImageReady(() => redrawCanvas());
  const canvas = canvasEl();
  if (canvas && !editor.baseImage) canvas.hidden = true;
}

// Repaints everything from the document. showSelection false paints without the selection
// frame and handles.
export function redrawCanvas({ showSelection = true } = {}) {
  stepPaint = null;
  const canvas = canvasEl();
  if (!editor.baseImage || !canvas) return;
  paintDocument(canvas, { showSelection });
}

// Paints the base picture, every mark and the mark being drawn onto a canvas of the base's size,
// and the selection decoration when asked. Export paints a canvas of its own with this, so the
// editor canvas on screen is left alone: repainting the whole of a large picture there costs the
// engine a full frame of work, more than the export itself.
export function paintDocument(canvas, { showSelection = true } = {}) {
  const ctx = canvas.getContext('2d');
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  drawBase(ctx, { x: 0, y: 0, w: canvas.width, h: canvas.height });
  for (const obj of editor.objectList) drawObject(ctx, obj);
  if (editor.pendingMark) drawObject(ctx, editor.pendingMark);
  const selected = selectedObject();
  if (showSelection && selected) drawSelection(ctx, selected, decorationRatio());
}

// Draws the base picture inside rectangle r of the canvas, one to one. The base may still be a
// region of a larger picture (a crop read from its screenshot); where the region reaches past
// that picture's edge, nothing is drawn, as the engine clips the source rectangle.
function drawBase(ctx, r) {
  const { x, y } = editor.baseOrigin;
  ctx.drawImage(editor.baseImage, x + r.x, y + r.y, r.w, r.h, r.x, r.y, r.w, r.h);
}

// The object whose step was painted last and where it painted; any whole repaint clears it.
let stepPaint = null;

// Repaints after a step that changed one object only: a mark being drawn, or the selected
// object being moved, resized or turned. `extent` is where the object paints now (see
// paintedExtent). When the previous paint was a step of the same object, only the part of the
// canvas covering its old and new extents is repainted, so on a large picture the engine
// redisplays a small patch instead of the whole canvas; otherwise everything is repainted.
export function redrawCanvasAround(obj, extent) {
  const canvas = canvasEl();
  if (!editor.baseImage || !canvas) return;
  const last = stepPaint;
  if (!last || last.obj !== obj || !last.extent || !extent) {
    redrawCanvas();
    stepPaint = { obj, extent };
    return;
  }
  stepPaint = { obj, extent };
  const region = clampRect(unionRect(last.extent, extent), canvas.width, canvas.height);
  if (region) paintRegion(canvas, region);
}

// Repaints the document inside one rectangle. Every drawing call is kept inside it, the base
// picture included, because the engine redisplays whatever a call may have touched, clipped or
// not. Objects known to paint elsewhere are skipped; those without an extent are always drawn.
function paintRegion(canvas, r) {
  const ctx = canvas.getContext('2d');
  const ratio = decorationRatio();
  const selected = selectedObject();
  const touches = (obj, isSelected) => {
    const extent = paintedExtent(obj, { selected: isSelected, ratio });
    return !extent || rectsOverlap(extent, r);
  };
  ctx.save();
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.beginPath();
  ctx.rect(r.x, r.y, r.w, r.h);
  ctx.clip();
  ctx.clearRect(r.x, r.y, r.w, r.h);
  drawBase(ctx, r);
  for (const obj of editor.objectList) if (touches(obj, obj === selected)) drawObject(ctx, obj);
  if (editor.pendingMark && touches(editor.pendingMark, false)) drawObject(ctx, editor.pendingMark);
  if (selected && touches(selected, true)) drawSelection(ctx, selected, ratio);
  ctx.restore();
}

export function fitEditorCanvas() {
  const canvas = canvasEl();
  const shell = document.getElementById('canvasShell');
  if (!canvas || !shell || canvas.hidden || !canvas.width || !canvas.height) return;
  const size = fitCanvasDisplaySize(canvas.width, canvas.height, shell.clientWidth, shell.clientHeight);
  canvas.style.width = `${size.width}px`;
  canvas.style.height = `${size.height}px`;
  // The stylesheet draws the drop shadow of a canvas this large itself, around this size.
  shell.style.setProperty('--canvas-width', `${size.width}px`);
  shell.style.setProperty('--canvas-height', `${size.height}px`);
  canvas.classList.toggle('gradient-shadow', size.width >= GRADIENT_SHADOW_MIN && size.height >= GRADIENT_SHADOW_MIN);
}

// Below this displayed size, in CSS pixels either way, the blur's two opposite edges overlap and
// the engine's own shadow, small then, is kept.
const GRADIENT_SHADOW_MIN = 256;

export function canvasDisplayScale() {
  const canvas = canvasEl();
  const rect = canvas.getBoundingClientRect();
  return {
    x: rect.width / canvas.width,
    y: rect.height / canvas.height,
    left: rect.left,
    top: rect.top,
  };
}

// Canvas pixels per CSS pixel, read afresh at every use.
export function decorationRatio() {
  const canvas = canvasEl();
  return ratioOf(canvas.width, canvas.getBoundingClientRect().width);
}

export function canvasPointFromEvent(e) {
  const canvas = canvasEl();
  return clientToCanvasPoint(e.clientX, e.clientY, canvas.getBoundingClientRect(), canvas.width, canvas.height);
}

export function canvasToClient(x, y) {
  const s = canvasDisplayScale();
  return { left: s.left + x * s.x, top: s.top + y * s.y };
}
