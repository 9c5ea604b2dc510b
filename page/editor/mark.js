// The one builder of a mark record. Every mark has the same fields, whoever makes it: its kind,
// its two corners, its look and its turn; a kind's own fields (a stroke's points, a text's
// words, a layer's picture) come in `own`.
import { FRAME_COLOR, DEFAULT_FONT_FAMILY, PALETTE_DEFAULTS, MARK_LINE_WIDTH } from './style.js';

// An image layer's look: a picture has no colours of its own, and the frame colour marks it.
export const IMAGE_LAYER_LOOK = Object.freeze({
  stroke: FRAME_COLOR,
  fill: PALETTE_DEFAULTS.fill,
  alpha: 0,
  lineWidth: MARK_LINE_WIDTH,
  fontFamily: DEFAULT_FONT_FAMILY,
  fontSize: 12,
});

// look: {stroke, fill, alpha, lineWidth, fontFamily, fontSize}, as a style snapshot gives it.
export function buildMark(type, { x1, y1, x2, y2 }, look, own = {}) {
  return {
    type,
    x1, y1, x2, y2,
    stroke: look.stroke, fill: look.fill, alpha: look.alpha, lineWidth: look.lineWidth,
    fontFamily: look.fontFamily, fontSize: look.fontSize,
    rotation: 0,
    shadow: false,
    ...own,
  };
}

// A mark of no size yet at point p: the start of a drag.
export function markAt(type, p, look, own) {
  return buildMark(type, { x1: p.x, y1: p.y, x2: p.x, y2: p.y }, look, own);
}
