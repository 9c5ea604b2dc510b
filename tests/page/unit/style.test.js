import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  parsePaletteConfig, serializePaletteConfig, styleSnapshotFrom, hexToRgba, PALETTE_DEFAULTS,
} from '../../../page/editor/style.js';

const DEFAULTS = { stroke: '#ffffff', fill: '#000000', alpha: '35', lineWidth: '4' };

test('stored palette texts are read value by value, bad values falling back to defaults', () => {
  const cases = [
    ['nothing stored', null, DEFAULTS],
    ['empty object', '{}', DEFAULTS],
    ['stored JSON null', 'null', DEFAULTS],
    ['unparsable text', '{"stroke": "#ff00', DEFAULTS],
    ['a list', '["#123456"]', DEFAULTS],
    ['capital hex kept as stored', '{"stroke":"#FFAA00","fill":"#00Ff7A"}', { ...DEFAULTS, stroke: '#FFAA00', fill: '#00Ff7A' }],
    ['colour names and three digits', '{"stroke":"red","fill":"#abc"}', DEFAULTS],
    ['seven digits, no hash', '{"stroke":"#1234567","fill":"123456"}', DEFAULTS],
    ['alpha as a number becomes text', '{"alpha":50}', { ...DEFAULTS, alpha: '50' }],
    ['numeric texts kept, not clamped', '{"alpha":"250","lineWidth":"0.5"}', { ...DEFAULTS, alpha: '250', lineWidth: '0.5' }],
    ['non-numeric texts', '{"alpha":"abc","lineWidth":"wide"}', DEFAULTS],
    ['null, booleans and blanks are bad values', '{"alpha":null,"lineWidth":true,"fill":""}', DEFAULTS],
    ['blank number text', '{"alpha":"  ","lineWidth":""}', DEFAULTS],
    ['line width as a number', '{"lineWidth":12}', { ...DEFAULTS, lineWidth: '12' }],
  ];
  for (const [name, stored, expected] of cases) {
    assert.deepEqual(parsePaletteConfig(stored), expected, name);
  }
});

test('the stored form has the four keys in order and defaults for empty fields', () => {
  assert.equal(
    serializePaletteConfig({ stroke: '#12ab34', fill: '#000000', alpha: '0', lineWidth: '30' }),
    '{"stroke":"#12ab34","fill":"#000000","alpha":"0","lineWidth":"30"}',
  );
  assert.equal(
    serializePaletteConfig({ stroke: '', fill: '', alpha: '', lineWidth: '' }),
    JSON.stringify(PALETTE_DEFAULTS),
  );
  // What is written reads back the same.
  const values = { stroke: '#A0b1c2', fill: '#ffffff', alpha: '77', lineWidth: '9' };
  assert.deepEqual(parsePaletteConfig(serializePaletteConfig(values)), values);
});

test('the style snapshot takes numbers from the fields and the font defaults', () => {
  assert.deepEqual(
    styleSnapshotFrom({ stroke: '#ff0000', fill: '#00ff00', alpha: '35', lineWidth: '4', fontFamily: 'Segoe UI', fontSize: '28' }),
    { stroke: '#ff0000', fill: '#00ff00', alpha: 0.35, lineWidth: 4, fontFamily: 'Segoe UI', fontSize: 28 },
  );
  const emptied = styleSnapshotFrom({ stroke: '#ffffff', fill: '#000000', alpha: '0', lineWidth: '', fontFamily: '', fontSize: '' });
  assert.equal(emptied.lineWidth, 0);
  assert.equal(emptied.alpha, 0);
  assert.equal(emptied.fontFamily, 'Segoe UI');
  assert.equal(emptied.fontSize, 28);
  assert.equal(styleSnapshotFrom({ lineWidth: '45', alpha: '100' }).lineWidth, 45);
});

test('hexToRgba writes the rgba form without spaces', () => {
  const cases = [
    ['#45dcff', 0.12, 'rgba(69,220,255,0.12)'],
    ['#000000', 0.35, 'rgba(0,0,0,0.35)'],
    ['#FFaa01', 1, 'rgba(255,170,1,1)'],
    ['#102030', 0, 'rgba(16,32,48,0)'],
  ];
  for (const [hex, alpha, expected] of cases) assert.equal(hexToRgba(hex, alpha), expected);
});
