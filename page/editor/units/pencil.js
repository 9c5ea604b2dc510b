// The pencil: a freehand line in the line colour.
import { strokeKind, drawStroke } from './base.js';
import { PALETTE_DEFAULTS } from '../style.js';

export default strokeKind({
  id: 'pencil',
  button: { glyph: '✎', title: 'Pencil' },
  pressStatus: 'Drawing',
  draw(ctx, mark) {
    drawStroke(ctx, mark, mark.stroke || PALETTE_DEFAULTS.stroke, 1);
  },
});
