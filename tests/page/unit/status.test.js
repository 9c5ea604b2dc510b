import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shortStatus } from '../../../page/base/status.js';

test('the mini status keeps 16 characters and cuts longer texts with one ellipsis character', () => {
  const cases = [
    ['Capture canceled', 'Capture canceled'],          // exactly 16
    ['Capture canceled!', 'Capture canceled…'],        // 17
    ['Preparing capture...', 'Preparing captur…'],
    ['', ''],
    ['📸📸📸📸📸📸📸📸📸📸📸📸📸📸📸📸📸', `${'📸'.repeat(16)}…`], // characters, not code units
  ];
  for (const [text, expected] of cases) assert.equal(shortStatus(text), expected, text);
});
