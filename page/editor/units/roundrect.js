// The rounded box: a box whose corners are arcs.
import { boxKind } from './base.js';
import { cornerBox, roundRectRadius, ROUNDRECT_RADIUS } from '../geometry.js';

function roundRectPath(ctx, x, y, w, h, radius) {
  const r = roundRectRadius(w, h, radius);
  ctx.beginPath();
  ctx.moveTo(x + r, y);
  ctx.arcTo(x + w, y, x + w, y + h, r);
  ctx.arcTo(x + w, y + h, x, y + h, r);
  ctx.arcTo(x, y + h, x, y, r);
  ctx.arcTo(x, y, x + w, y, r);
  ctx.closePath();
}

export default boxKind({
  id: 'roundrect',
  button: { glyph: '▢', title: 'Rounded box' },
  draw(ctx, mark) {
    const box = cornerBox(mark);
    roundRectPath(ctx, box.x, box.y, box.w, box.h, ROUNDRECT_RADIUS);
    ctx.fill();
    ctx.stroke();
  },
});
