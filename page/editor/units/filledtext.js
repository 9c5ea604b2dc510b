// The text box: a box drawn like the box tool, then written into; its words wrap inside it.
import { boxKind } from './base.js';
import { textLook } from './text.js';
import rect from './rect.js';
import { cornerBox, textSourceLines, wrapTextLines, filledTextArea } from '../geometry.js';

export default boxKind({
  id: 'filledtext',
  button: { glyph: '▣', title: 'Text box' },
  turns: true,
  // The box drawn is where the editor opens; the mark is made when the text is committed.
  release(mark, session) {
    session.repaint();
    session.openText('filledtext',
      Math.min(mark.x1, mark.x2), Math.min(mark.y1, mark.y2),
      Math.max(mark.x1, mark.x2), Math.max(mark.y1, mark.y2));
  },
  draw(ctx, mark) {
    rect.draw(ctx, mark);
    const box = cornerBox(mark);
    const advance = textLook(ctx, mark);
    const area = filledTextArea(box.x, box.y, box.w);
    const wrapped = wrapTextLines(textSourceLines(mark.text), area.w, (t) => ctx.measureText(t).width);
    wrapped.forEach((line, k) => ctx.fillText(line, area.x, area.y + k * advance));
  },
  paintMargin: () => null,
});
