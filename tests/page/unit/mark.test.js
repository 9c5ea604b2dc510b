import { test } from 'node:test';
import assert from 'node:assert/strict';
import { buildMark, markAt, IMAGE_LAYER_LOOK } from '../../../page/editor/mark.js';

const look = { stroke: '#ff0000', fill: '#00ff00', alpha: 0.35, lineWidth: 4, fontFamily: 'Arial', fontSize: 30 };

test('a drag starts a mark of no size with the look, unturned and without shadow', () => {
  assert.deepEqual(markAt('rect', { x: 5, y: 7 }, look), {
    type: 'rect', x1: 5, y1: 7, x2: 5, y2: 7,
    stroke: '#ff0000', fill: '#00ff00', alpha: 0.35, lineWidth: 4, fontFamily: 'Arial', fontSize: 30,
    rotation: 0, shadow: false,
  });
  const stroke = markAt('pencil', { x: 1, y: 2 }, look, { points: [{ x: 1, y: 2 }] });
  assert.deepEqual(stroke.points, [{ x: 1, y: 2 }]);
});

test('a mark\'s own fields come last and may carry its turn', () => {
  const text = buildMark('text', { x1: 1, y1: 2, x2: 3, y2: 4 }, look, { text: 'hi', rotation: 0.5 });
  assert.deepEqual(text, {
    type: 'text', x1: 1, y1: 2, x2: 3, y2: 4, text: 'hi',
    stroke: '#ff0000', fill: '#00ff00', alpha: 0.35, lineWidth: 4, fontFamily: 'Arial', fontSize: 30,
    rotation: 0.5, shadow: false,
  });
});

test('an image layer is framed in the frame colour, with no fill and a small font', () => {
  const picture = {};
  const layer = buildMark('image', { x1: 0, y1: 0, x2: 10, y2: 20 }, IMAGE_LAYER_LOOK,
    { dataUrl: 'data:x', sourceName: 'pic.png', image: picture });
  assert.deepEqual(layer, {
    type: 'image', x1: 0, y1: 0, x2: 10, y2: 20, dataUrl: 'data:x', sourceName: 'pic.png', image: picture,
    rotation: 0, shadow: false, lineWidth: 2, stroke: '#45dcff', fill: '#000000', alpha: 0,
    fontFamily: 'Segoe UI', fontSize: 12,
  });
});
