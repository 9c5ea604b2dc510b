// Plain text: lines written where the text tool was pressed, in the line colour. Its paint may
// run past its box, so it has no painted extent.
import { boxKind, insideBox, framePoint } from './base.js';
import { cornerBox, fontOf, fontSizeOf, lineAdvance, textSourceLines } from '../geometry.js';
import { PALETTE_DEFAULTS } from '../style.js';

// Sets the context up for a text mark's words; the advance from one line to the next.
export function textLook(ctx, mark) {
  ctx.fillStyle = mark.stroke || PALETTE_DEFAULTS.stroke;
  ctx.font = fontOf(mark);
  ctx.textBaseline = 'top';
  return lineAdvance(fontSizeOf(mark));
}

export default boxKind({
  id: 'text',
  button: { glyph: 'T', title: 'Text' },
  turns: true,
  press(point, session) {
    session.openText('text', point.x, point.y);
  },
  draw(ctx, mark) {
    const box = cornerBox(mark);
    const advance = textLook(ctx, mark);
    textSourceLines(mark.text).forEach((line, k) => ctx.fillText(line || ' ', box.x, box.y + k * advance));
  },
  // A plain text's stored box may be empty; it is still grabbed over a usable area.
  hit(mark, p) {
    const b = cornerBox(mark);
    const w = b.w === 0 ? 260 : b.w;
    const h = b.h === 0 ? 1.5 * fontSizeOf(mark) : b.h;
    return insideBox(framePoint(mark, p), { x: mark.x1, y: mark.y1, w: Math.max(80, w), h: Math.max(32, h) });
  },
  paintMargin: () => null,
});
