import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  uploadFormFields, uploadFileName, dataUrlToBytes, judgeUploadReply, judgeTestReply, statusLineText,
  errorMessage, errorFullText,
} from '../../../page/export/uploadProtocol.js';

const record = { baseUrl: 'https://x.test', token: ' tok ', galleryId: 'g-1', galleryName: ' Pics ' };

test('form parts per request, in order', () => {
  const names = (kind, r = record) => uploadFormFields(kind, r).map(([n]) => n);
  assert.deepEqual(uploadFormFields('upload', record), [['token', 'tok'], ['gallery_id', 'g-1'], ['gallery_name', 'Pics']]);
  assert.deepEqual(names('ping'), ['token', 'gallery_id', 'gallery_name', 'ping']);
  assert.deepEqual(names('testUpload'), ['token', 'gallery_id', 'gallery_name', 'test_upload', 'delete_after']);
  assert.deepEqual(names('ping', { ...record, galleryName: '   ' }), ['token', 'gallery_id', 'ping']);
  assert.deepEqual(uploadFormFields('testUpload', record).slice(3), [['test_upload', '1'], ['delete_after', '1']]);
  const [, [, generated]] = uploadFormFields('upload', { ...record, galleryId: '' });
  assert.match(generated, /^pics-[0-9a-f]{8}$/);
});

test('file names carry the time in milliseconds', () => {
  assert.equal(uploadFileName('upload', 1700000000123), 'lumarello-1700000000123.png');
  assert.equal(uploadFileName('testUpload', 5), 'lumarello-test-5.png');
});

test('a data URL decodes to its bytes', () => {
  assert.deepEqual(Array.from(dataUrlToBytes('data:image/png;base64,iVBORw0=')), [0x89, 0x50, 0x4e, 0x47, 0x0d]);
  assert.throws(() => dataUrlToBytes('iVBORw0='));
});

function uploadOutcome(body) {
  try {
    return { link: judgeUploadReply(body) };
  } catch (error) {
    return { reason: error.message };
  }
}

function testOutcome(kind, status, body) {
  try {
    return { pass: judgeTestReply(kind, status, body, 'https://x.test/upload.php') };
  } catch (error) {
    return { reason: error.message };
  }
}

const html = `<!DOCTYPE html><html><head><title>502</title></head><body>${'é'.repeat(200)}</body></html>`;

test('the upload judges the body only', () => {
  const rows = [
    ['{"ok":true,"url":"https://x.test/a.png"}', { link: 'https://x.test/a.png' }],
    ['{"ok":1,"url":42}', { link: '42' }],
    ['{"ok":"yes","url":{"href":"h"}}', { link: '{"href":"h"}' }],
    ['{"ok":true}', { reason: 'Upload failed' }],
    ['{"ok":true,"url":"","error":"no url"}', { reason: 'no url' }],
    ['{"ok":0,"url":"u","error":"Invalid token"}', { reason: 'Invalid token' }],
    ['{"ok":false,"error":0}', { reason: 'Upload failed' }],
    ['null', { reason: 'Upload failed' }],
    ['[{"ok":true,"url":"u"}]', { reason: 'Upload failed' }],
    ['"ok"', { reason: 'Upload failed' }],
    ['', { reason: 'Server did not return JSON: ' }],
    [html, { reason: `Server did not return JSON: ${html.slice(0, 160)}` }],
  ];
  for (const [body, want] of rows) assert.deepEqual(uploadOutcome(body), want, body.slice(0, 40));
});

test('the endpoint checks judge JSON first, then the status', () => {
  const ep = 'https://x.test/upload.php';
  const rows = [
    ['ping', 200, '{"ok":true}', { pass: `PASS: ${ep}` }],
    ['ping', 204, '{"ok":"1"}', { pass: `PASS: ${ep}` }],
    ['ping', 500, '{"ok":true,"url":"u"}', { reason: 'HTTP 500' }],
    ['testUpload', 500, '{"ok":true,"url":"u"}', { reason: 'HTTP 500' }],
    ['ping', 403, '{"ok":false,"error":"Invalid token"}', { reason: 'Invalid token' }],
    ['ping', 200, '{"ok":false}', { reason: 'HTTP 200' }],
    ['ping', 200, 'null', { reason: 'HTTP 200' }],
    ['ping', 500, html, { reason: `No JSON returned from ${ep}. Response: ${html.slice(0, 180)}` }],
    ['testUpload', 200, '{"ok":true}', { pass: `PASS: test upload OK \u2014 ${ep}` }],
    ['testUpload', 200, '{"ok":true,"url":"https://x.test/t.png","deleted":true}',
      { pass: 'PASS: test upload OK \u2014 https://x.test/t.png \u2014 test file deleted' }],
    ['testUpload', 200, '{"ok":true,"url":"https://x.test/t.png","deleted":0}',
      { pass: 'PASS: test upload OK \u2014 https://x.test/t.png' }],
  ];
  for (const [kind, status, body, want] of rows) assert.deepEqual(testOutcome(kind, status, body), want, `${kind} ${status} ${body.slice(0, 30)}`);
});

test('cuts count UTF-16 code units', () => {
  const astral = '😀'.repeat(100); // two code units each
  assert.equal(uploadOutcome(astral).reason, `Server did not return JSON: ${'😀'.repeat(80)}`);
  assert.equal(statusLineText('x'.repeat(80)), 'x'.repeat(80));
  assert.equal(statusLineText('x'.repeat(81)), `${'x'.repeat(80)}\u2026`);
});

test('error message and full text', () => {
  assert.equal(errorMessage(new TypeError('Failed to fetch')), 'Failed to fetch');
  assert.equal(errorFullText(new TypeError('Failed to fetch')), 'TypeError: Failed to fetch');
  assert.equal(errorMessage('Not allowed to open url x'), 'Not allowed to open url x');
  assert.equal(errorFullText('plain text'), 'plain text');
});
