// The highlighter: a freehand line in the fill colour, seen through at the palette's opacity.
import { strokeKind, drawStroke } from './base.js';
import { highlightOpacity } from '../geometry.js';
import { PALETTE_DEFAULTS } from '../style.js';

export default strokeKind({
  id: 'highlight',
  button: { glyph: '▰', title: 'Highlight' },
  pressStatus: 'Highlighting',
  draw(ctx, mark) {
    drawStroke(ctx, mark, mark.fill || mark.stroke || PALETTE_DEFAULTS.fill, highlightOpacity(mark.alpha));
  },
});
