// Drawing of markup objects and of the selection decoration into a 2D context whose units are
// canvas pixels. Each kind draws itself (its unit's draw); here the context is styled for it.
import {
  hexToRgba, PALETTE_DEFAULTS, MARK_LINE_WIDTH, FRAME_COLOR, HANDLE_FILL, HANDLE_OUTLINE, UI_FONT_FAMILIES,
} from './style.js';
import { unitOf } from './units/index.js';
import {
  objectBounds, cornerHandles, rotatedCornerHandles, rotateHandle, hasRotateKnob,
} from './marks.js';
import { cornerBox, selectionDecorationSizes, fontOf } from './geometry.js';

const KNOB_GLYPH = '\u21bb';

export function drawObject(ctx, obj) {
  const unit = unitOf(obj.type);
  ctx.save();
  try {
    const rotation = obj.rotation || 0;
    if (rotation && unit?.turns) {
      const box = cornerBox(obj);
      const cx = box.x + box.w / 2;
      const cy = box.y + box.h / 2;
      ctx.translate(cx, cy);
      ctx.rotate(rotation);
      ctx.translate(-cx, -cy);
    }
    ctx.lineWidth = obj.lineWidth || MARK_LINE_WIDTH;
    ctx.strokeStyle = obj.stroke || PALETTE_DEFAULTS.stroke;
    ctx.fillStyle = hexToRgba(obj.fill || PALETTE_DEFAULTS.fill, obj.alpha || 0);
    ctx.font = fontOf(obj);
    ctx.lineJoin = 'round';
    ctx.lineCap = 'round';
    unit?.draw(ctx, obj);
  } finally {
    ctx.restore();
  }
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
  ctx.font = `${sizes.glyphSize}px ${UI_FONT_FAMILIES}`;
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(KNOB_GLYPH, knob.x, knob.y + 1);
  ctx.restore();
}
