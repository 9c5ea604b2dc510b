// The shared bases of the mark kinds. A unit names what is its own and takes the rest from its
// base: a two-corner box kind (pressed at one corner, dragged to the other, hit inside its box)
// or a stroke kind (a freehand line through the points the pointer passed, hit near the line).
//
// A unit's tool is driven by the pointer routing through a tool session (see editor/pointer.js):
// session.style() is the palette's style now, session.begin(mark) makes the mark the one being
// drawn, session.keep(mark) adds it to the document selected, session.openText(kind, x1, y1,
// x2, y2) opens a text editor, session.status(text) and session.repaint() report and repaint.
import { markAt } from '../mark.js';
import {
  cornerBox, strokeBounds, toBoxFrame, distanceToPolyline, strokeWidth,
} from '../geometry.js';
import { addStrokePoint } from '../transform.js';
import { MARK_LINE_WIDTH } from '../style.js';

export function insideBox(p, b) {
  return p.x >= b.x && p.x <= b.x + b.w && p.y >= b.y && p.y <= b.y + b.h;
}

// Line-like marks are grabbed within a band that is never thinner than 8 pixels.
export function lineTolerance(mark) {
  return Math.max(8, (mark.lineWidth || MARK_LINE_WIDTH) + 6);
}

// The point in the mark's own frame when it is turned.
export function framePoint(mark, p) {
  return mark.rotation ? toBoxFrame(p, cornerBox(mark), mark.rotation) : p;
}

// How far beyond its corners a mark's line paints.
export function lineMargin(mark) {
  return 2 * strokeWidth(mark) + 4;
}

export function boxKind(unit) {
  const kind = {
    handles: 'corners',
    turns: false,
    press(point, session) {
      session.begin(markAt(kind.id, point, session.style()));
    },
    drag(mark, point) {
      mark.x2 = point.x;
      mark.y2 = point.y;
    },
    release(mark, session) {
      session.keep(mark);
    },
    bounds: cornerBox,
    hit(mark, point) {
      return insideBox(framePoint(mark, point), cornerBox(mark));
    },
    paintMargin: lineMargin,
    ...unit,
  };
  return kind;
}

// unit.pressStatus: the status a press of its tool shows.
export function strokeKind(unit) {
  const kind = {
    handles: 'none',
    turns: false,
    press(point, session) {
      session.begin(markAt(kind.id, point, session.style(), { points: [{ x: point.x, y: point.y }] }));
      session.status(kind.pressStatus);
      session.repaint();
    },
    drag(mark, point) {
      mark.x2 = point.x;
      mark.y2 = point.y;
      addStrokePoint(mark.points, point);
    },
    release(mark, session) {
      // A click leaves a dot: a stroke needs two points to be drawn.
      if (mark.points.length < 2) mark.points.push({ x: mark.x1 + 0.01, y: mark.y1 + 0.01 });
      session.keep(mark);
    },
    bounds: strokeBounds,
    hit(mark, point) {
      return distanceToPolyline(point, mark.points) <= lineTolerance(mark);
    },
    paintMargin: lineMargin,
    ...unit,
  };
  return kind;
}

// A freehand line in one colour and opacity. Quadratic segments through the midpoints, guided
// by the recorded points, smooth the hand-drawn line.
export function drawStroke(ctx, mark, colour, opacity) {
  const points = mark.points;
  if (!points || points.length === 0) return;
  ctx.save();
  ctx.lineWidth = strokeWidth(mark);
  ctx.lineJoin = 'round';
  ctx.lineCap = 'round';
  ctx.globalCompositeOperation = 'source-over';
  ctx.strokeStyle = colour;
  ctx.globalAlpha = opacity;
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
