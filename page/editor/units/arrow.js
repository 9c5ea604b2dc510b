// The arrow: a shaft between its two corners with a head at the second.
import { boxKind, lineTolerance, lineMargin } from './base.js';
import { arrowBarbs, distanceToSegment, ARROW_BARB_LENGTH } from '../geometry.js';

export default boxKind({
  id: 'arrow',
  button: { glyph: '➜', title: 'Arrow' },
  draw(ctx, { x1, y1, x2, y2 }) {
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
  },
  // Grabbed by its shaft only.
  hit(mark, p) {
    return distanceToSegment(p, { x: mark.x1, y: mark.y1 }, { x: mark.x2, y: mark.y2 }) <= lineTolerance(mark);
  },
  paintMargin(mark) {
    return lineMargin(mark) + ARROW_BARB_LENGTH;
  },
});
