// The box: filled at the palette's opacity, outlined in the line colour.
import { boxKind } from './base.js';
import { cornerBox } from '../geometry.js';

export default boxKind({
  id: 'rect',
  button: { glyph: '□', title: 'Box' },
  draw(ctx, mark) {
    const box = cornerBox(mark);
    ctx.beginPath();
    ctx.rect(box.x, box.y, box.w, box.h);
    ctx.fill();
    ctx.stroke();
  },
});
