// The image layer: a picture placed over the base image, the one kind that turns by a knob and
// may cast a drop shadow. It has no tool of its own; pictures come from the file chooser and
// from drops (editor/layers.js).
import { insideBox, lineMargin } from './base.js';
import { cornerBox, toBoxFrame, IMAGE_SHADOW } from '../geometry.js';

// Layers restored from a data URL decode lazily; the callback repaints once one is ready.
const decoding = new WeakSet();
let imageReady = () => {};

export function onLayerImageReady(callback) {
  imageReady = callback;
}

function decodeLayerImage(mark) {
  if (decoding.has(mark)) return;
  decoding.add(mark);
  const img = new Image();
  img.onload = () => {
    mark.image = img;
    decoding.delete(mark);
    imageReady();
  };
  // A picture that does not decode stays undrawn; it stays marked so it is not retried on
  // every repaint.
  img.onerror = () => {};
  img.src = mark.dataUrl;
}

export default {
  id: 'image',
  handles: 'corners+knob',
  turns: true,
  draw(ctx, mark) {
    if (!mark.image) {
      if (mark.dataUrl) decodeLayerImage(mark);
      return;
    }
    // A picture element that is still loading, or broken, cannot be drawn (a broken one would
    // make drawImage throw and stop the whole repaint).
    if (typeof HTMLImageElement !== 'undefined' && mark.image instanceof HTMLImageElement
        && (!mark.image.complete || mark.image.naturalWidth === 0)) return;
    if (mark.shadow) {
      // Shadow offsets are not affected by the current transform, so a turned layer still casts
      // its shadow down and to the right.
      ctx.shadowColor = IMAGE_SHADOW.color;
      ctx.shadowBlur = IMAGE_SHADOW.blur;
      ctx.shadowOffsetX = IMAGE_SHADOW.dx;
      ctx.shadowOffsetY = IMAGE_SHADOW.dy;
    }
    const box = cornerBox(mark);
    ctx.drawImage(mark.image, box.x, box.y, box.w, box.h);
  },
  bounds: cornerBox,
  // Hit inside its drawn outline, in its own frame.
  hit(mark, p) {
    const b = cornerBox(mark);
    return insideBox(toBoxFrame(p, b, mark.rotation), b);
  },
  paintMargin(mark) {
    let margin = lineMargin(mark);
    if (mark.shadow) margin += 3 * IMAGE_SHADOW.blur + Math.max(Math.abs(IMAGE_SHADOW.dx), Math.abs(IMAGE_SHADOW.dy));
    return margin;
  },
};
