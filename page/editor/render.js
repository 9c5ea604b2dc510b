// Drawing of markup objects and of the selection decoration into a 2D context whose units are
// canvas pixels.
import { hexToRgba } from './palette.js';
import {
  cornerBox, objectBounds, cornerHandles, rotatedCornerHandles, rotateHandle, hasRotateKnob,
  selectionDecorationSizes, roundRectRadius, arrowBarbs, highlightOpacity, strokeWidth,
  fontOf, fontSizeOf, lineAdvance, textSourceLines, wrapTextLines, filledTextArea,
  ROUNDRECT_RADIUS, IMAGE_SHADOW,
} from './geometry.js';

const FRAME_COLOR = '#45dcff';
const HANDLE_FILL = '#071018';
const HANDLE_OUTLINE = '#eaffff';
const KNOB_GLYPH = '\u21bb';

// Layers restored from a data URL decode lazily; the callback repaints once one is ready.
const decoding = new WeakSet();
let imageReady = () => {};

export function onLayerImageReady(callback) {
  imageReady = callback;
}

function decodeLayerImage(obj) {
  if (decoding.has(obj)) return;
  decoding.add(obj);
  const img = new Image();
  img.onload = () => {
    obj.image = img;
    decoding.delete(obj);
    imageReady();
  };
  // A picture that does not decode stays undrawn; it stays marked so it is not retried on
  // every repaint.
  img.onerror = () => {};
  img.src = obj.dataUrl;
}

export function drawObject(ctx, obj) {
  ctx.save();
  try {
    const box = cornerBox(obj);
    const rotation = obj.rotation || 0;
    if (rotation && (obj.type === 'image' || obj.type === 'text' || obj.type === 'filledtext')) {
      const cx = box.x + box.w / 2;
      const cy = box.y + box.h / 2;
      ctx.translate(cx, cy);
      ctx.rotate(rotation);
      ctx.translate(-cx, -cy);
    }
    ctx.lineWidth = obj.lineWidth || 2;
    ctx.strokeStyle = obj.stroke || '#ffffff';
    ctx.fillStyle = hexToRgba(obj.fill || '#000000', obj.alpha || 0);
    ctx.font = fontOf(obj);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';

    switch (obj.type) {
      case 'pencil':
      case 'highlight':
        drawStroke(ctx, obj);
        break;
      case 'image':
        drawImageLayer(ctx, obj, box);
        break;
      case 'rect':
        ctx.beginPath();
        ctx.rect(box.x, box.y, box.w, box.h);
        ctx.fill();
        ctx.stroke();
        break;
      case 'roundrect':
        roundRectPath(ctx, box.x, box.y, box.w, box.h, ROUNDRECT_RADIUS);
        ctx.fill();
        ctx.stroke();
        break;
      case 'arrow':
        drawArrow(ctx, obj.x1, obj.y1, obj.x2, obj.y2);
        break;
      case 'text':
        drawObjectText(ctx, obj, box.x, box.y, box.w);
        break;
      case 'filledtext':
        ctx.beginPath();
        ctx.rect(box.x, box.y, box.w, box.h);
        ctx.fill();
        ctx.stroke();
        drawObjectText(ctx, obj, box.x, box.y, box.w);
        break;
      default:
        break;
    }
  } finally {
    ctx.restore();
  }
}

function drawImageLayer(ctx, obj, box) {
  if (!obj.image) {
    if (obj.dataUrl) decodeLayerImage(obj);
    return;
  }
  // A picture element that is still loading, or broken, cannot be drawn (a broken one would
  // make drawImage throw and stop the whole repaint).
  if (typeof HTMLImageElement !== 'undefined' && obj.image instanceof HTMLImageElement
      && (!obj.image.complete || obj.image.naturalWidth === 0)) return;
  if (obj.shadow) {
    // Shadow offsets are not affected by the current transform, so a turned layer still casts
    // its shadow down and to the right.
    ctx.shadowColor = IMAGE_SHADOW.color;
    ctx.shadowBlur = IMAGE_SHADOW.blur;
    ctx.shadowOffsetX = IMAGE_SHADOW.dx;
    ctx.shadowOffsetY = IMAGE_SHADOW.dy;
  }
  ctx.drawImage(obj.image, box.x, box.y, box.w, box.h);
}

export function drawStroke(ctx, obj) {
  const points = obj.points;
  if (!points || points.length === 0) return;
  ctx.save();
  ctx.lineWidth = strokeWidth(obj);
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.globalCompositeOperation = 'source-over';
  if (obj.type === 'highlight') {
    ctx.strokeStyle = obj.fill || obj.stroke || '#000000';
    ctx.globalAlpha = highlightOpacity(obj.alpha);
  } else {
    ctx.strokeStyle = obj.stroke || '#ffffff';
    ctx.globalAlpha = 1;
  }
  // Quadratic segments through the midpoints, guided by the recorded points, smooth the
  // hand-drawn line.
  ctx.beginPath();
  ctx.moveTo(points[0].x, points[0].y);
  for (let i = 1; i < points.length; i++) {
    const prev = points[i - 1];
    const p = points[i];
    ctx.quadraticCurveTo(prev.x, prev.y, (prev.x + p.x) / 2, (prev.y + p.y) / 2);
  }
  const last = points[points.length - 1];
  ctx.lineTo(last.x, last.y);
  ctx.stroke();
  ctx.restore();
}

export function drawArrow(ctx, x1, y1, x2, y2) {
  ctx.beginPath();
  ctx.moveTo(x1, y1);
  ctx.lineTo(x2, y2);
  ctx.stroke();
  const [a, b] = arrowBarbs(x1, y1, x2, y2);
  ctx.beginPath();
  ctx.moveTo(x2, y2);
  ctx.lineTo(a.x, a.y);
  ctx.moveTo(x2, y2);
  ctx.lineTo(b.x, b.y);
  ctx.stroke();
}

export function roundRectPath(ctx, x, y, w, h, radius) {
  const r = roundRectRadius(w, h, radius);
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

export function drawObjectText(ctx, obj, left, top, width) {
  ctx.fillStyle = obj.stroke || '#ffffff';
  ctx.font = fontOf(obj);
  ctx.textBaseline = 'top';
  const lines = textSourceLines(obj.text);
  const advance = lineAdvance(fontSizeOf(obj));
  if (obj.type === 'filledtext') {
    const area = filledTextArea(left, top, width);
    const wrapped = wrapTextLines(lines, area.w, (t) => ctx.measureText(t).width);
    wrapped.forEach((line, k) => ctx.fillText(line, area.x, area.y + k * advance));
    return;
  }
  lines.forEach((line, k) => ctx.fillText(line || ' ', left, top + k * advance));
}

// r: canvas pixels per CSS pixel.
export function drawSelection(ctx, obj, r) {
  if (hasRotateKnob(obj)) drawTurnableFrame(ctx, obj, r);
  else drawSelectionBox(ctx, obj, r);
}

function drawHandleSquare(ctx, x, y, sizes) {
  const s = sizes.handleSide;
  ctx.fillStyle = HANDLE_FILL;
  ctx.fillRect(x - s / 2, y - s / 2, s, s);
  ctx.strokeStyle = HANDLE_OUTLINE;
  ctx.lineWidth = sizes.lineWidth;
  ctx.strokeRect(x - s / 2, y - s / 2, s, s);
}

export function drawSelectionBox(ctx, obj, r) {
  const sizes = selectionDecorationSizes(r);
  const b = objectBounds(obj);
  ctx.save();
  ctx.lineWidth = sizes.lineWidth;
  ctx.strokeStyle = FRAME_COLOR;
  ctx.setLineDash(sizes.dash);
  ctx.strokeRect(b.x, b.y, b.w, b.h);
  ctx.setLineDash([]);
  for (const hp of cornerHandles(obj)) drawHandleSquare(ctx, hp.x, hp.y, sizes);
  ctx.restore();
}

function drawTurnableFrame(ctx, obj, r) {
  const sizes = selectionDecorationSizes(r);
  const corners = rotatedCornerHandles(obj);
  const knob = rotateHandle(obj);
  ctx.save();
  ctx.lineWidth = sizes.lineWidth;
  ctx.strokeStyle = FRAME_COLOR;
  ctx.setLineDash(sizes.dash);
  ctx.beginPath();
  ctx.moveTo(corners[0].x, corners[0].y);
  for (let i = 1; i < corners.length; i++) ctx.lineTo(corners[i].x, corners[i].y);
  ctx.closePath();
  ctx.stroke();
  ctx.setLineDash([]);

  const [nw, ne] = corners;
  ctx.beginPath();
  ctx.moveTo((nw.x + ne.x) / 2, (nw.y + ne.y) / 2);
  ctx.lineTo(knob.x, knob.y);
  ctx.stroke();

  for (const hp of corners) drawHandleSquare(ctx, hp.x, hp.y, sizes);

  ctx.beginPath();
  ctx.arc(knob.x, knob.y, sizes.knobRadius, 0, Math.PI * 2);
  ctx.fillStyle = HANDLE_FILL;
  ctx.fill();
  ctx.strokeStyle = HANDLE_OUTLINE;
  ctx.lineWidth = sizes.lineWidth;
  ctx.stroke();
  ctx.fillStyle = FRAME_COLOR;
  ctx.font = `${sizes.glyphSize}px Segoe UI, Arial`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(KNOB_GLYPH, knob.x, knob.y + 1);
  ctx.restore();
}
