import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  isSet, normalizeBaseUrl, randomHex, slugifyGalleryName, sanitizeGalleryId, generateGalleryId,
  effectiveGalleryId, uploadEndpointUrl, publicGalleryUrl, adminGalleryUrl, cleanUploadConfig,
  serializeUploadConfig, parseStoredUploadConfig,
} from '../../../page/export/uploadConfig.js';

test('normalizeBaseUrl', () => {
  const cases = [
    ['shots.example.com', 'https://shots.example.com'],
    ['HTTP://Shots.example.com/', 'HTTP://Shots.example.com'],
    ['HttpS://x.test', 'HttpS://x.test'],
    ['ftp://x.test', 'https://ftp://x.test'],
    ['  https://x.test/up/upload.php  ', 'https://x.test/up'],
    ['https://x.test/UPLOAD.PHP', 'https://x.test'],
    ['https://x.test//Upload.Php?a=1&b=/upload.php', 'https://x.test'],
    ['https://x.test/upload.php/', 'https://x.test/upload.php'],
    ['https://x.test/myupload.php', 'https://x.test/myupload.php'],
    ['https://x.test/upload.php#frag', 'https://x.test/upload.php#frag'],
    ['https://x.test///', 'https://x.test'],
    ['   \t\n ', ''],
    ['', ''],
    [undefined, ''],
    [null, ''],
  ];
  for (const [input, want] of cases) assert.equal(normalizeBaseUrl(input), want, JSON.stringify(input));
});

test('a value counts as set unless missing, false, null, zero or empty text', () => {
  for (const v of [undefined, null, false, 0, -0, '']) assert.equal(isSet(v), false, String(v));
  for (const v of [true, 1, -1, ' ', '0', 'false', [], {}]) assert.equal(isSet(v), true, JSON.stringify(v));
});

test('randomHex gives two lower-case hex digits per byte', () => {
  assert.match(randomHex(), /^[0-9a-f]{8}$/);
  assert.match(randomHex(16), /^[0-9a-f]{32}$/);
  assert.notEqual(randomHex(16), randomHex(16));
});

test('slugifyGalleryName', () => {
  const cases = [
    ['My Gallery', 'my-gallery'],
    ['  --Ünïcode & Friends!!  ', 'n-code-friends'],
    ['', 'gallery'],
    [undefined, 'gallery'],
    ['    ', 'gallery'],
    ['!!!', 'gallery'],
    // 27 letters, a blank, more letters: the 28-character cut ends in "-"
    ['abcdefghijklmnopqrstuvwxyza bcdef', 'abcdefghijklmnopqrstuvwxyza-'],
  ];
  for (const [input, want] of cases) assert.equal(slugifyGalleryName(input), want, JSON.stringify(input));
});

test('sanitizeGalleryId', () => {
  const cases = [
    ['  My_Gallery-7F  ', 'my_gallery-7f'],
    ['a - b', 'a---b'],
    ['--abc--', 'abc'],
    ['_abc_', '_abc_'],
    ['a.b/c', 'a-b-c'],
    ['!!! ... ???', ''],
    ['', ''],
    [undefined, ''],
    ['x'.repeat(70), 'x'.repeat(64)],
  ];
  for (const [input, want] of cases) assert.equal(sanitizeGalleryId(input), want, JSON.stringify(input));
});

test('generated ids: the slug, "-", eight hex digits', () => {
  assert.match(generateGalleryId('My Gallery'), /^my-gallery-[0-9a-f]{8}$/);
  assert.match(generateGalleryId('Lumarello'), /^lumarello-[0-9a-f]{8}$/);
  assert.match(generateGalleryId('   '), /^gallery-[0-9a-f]{8}$/);
  assert.match(generateGalleryId('abcdefghijklmnopqrstuvwxyza bcdef'), /^abcdefghijklmnopqrstuvwxyza--[0-9a-f]{8}$/);
});

test('effectiveGalleryId keeps a usable id and makes one otherwise', () => {
  assert.equal(effectiveGalleryId({ galleryId: ' Team_A ', galleryName: 'x' }), 'team_a');
  assert.match(effectiveGalleryId({ galleryId: '***', galleryName: 'Team Pics' }), /^team-pics-[0-9a-f]{8}$/);
  assert.match(effectiveGalleryId({ galleryId: '', galleryName: '' }), /^lumarello-[0-9a-f]{8}$/);
});

test('addresses built from a record', () => {
  const record = { baseUrl: 'x.test/shots/upload.php', galleryId: 'My_Id', token: 'a&b=c+d e%' };
  assert.equal(uploadEndpointUrl(record), 'https://x.test/shots/upload.php');
  assert.equal(publicGalleryUrl(record), 'https://x.test/shots/?g=my_id');
  assert.equal(adminGalleryUrl(record), 'https://x.test/shots/?g=my_id&token=a%26b%3Dc%2Bd%20e%25');
  assert.equal(uploadEndpointUrl({ baseUrl: '  ' }), '');
  assert.equal(publicGalleryUrl({ baseUrl: '', galleryId: 'x' }), '');
  // the token comes back whole from the query
  assert.equal(new URL(adminGalleryUrl(record)).searchParams.get('token'), 'a&b=c+d e%');
});

test('the addresses carry the scheme in lower case, whatever case the base address keeps', () => {
  const rows = [
    ['HTTPS://shots.example.com', 'https://shots.example.com'],
    ['Http://Shots.Example.COM/pics/', 'http://Shots.Example.COM/pics'],
    ['hTTpS://X.TEST/HTTPS://y', 'https://X.TEST/HTTPS://y'],
    ['FTP://x.test', 'https://FTP://x.test'],
  ];
  for (const [baseUrl, base] of rows) {
    const record = { baseUrl, galleryId: 'g', token: 't' };
    assert.equal(uploadEndpointUrl(record), `${base}/upload.php`, baseUrl);
    assert.equal(publicGalleryUrl(record), `${base}/?g=g`, baseUrl);
    assert.equal(adminGalleryUrl(record), `${base}/?g=g&token=t`, baseUrl);
    assert.equal(cleanUploadConfig(record).baseUrl, normalizeBaseUrl(baseUrl), baseUrl);
  }
});

test('a record is cleaned for memory and stored without its token', () => {
  const clean = cleanUploadConfig({ baseUrl: ' x.test/ ', token: '  t  ', galleryId: '', galleryName: '  Pics ' });
  assert.equal(clean.baseUrl, 'https://x.test');
  assert.equal(clean.token, 't');
  assert.match(clean.galleryId, /^pics-[0-9a-f]{8}$/);
  assert.equal(clean.galleryName, 'Pics');
  assert.equal(serializeUploadConfig(clean), `{"baseUrl":"https://x.test","galleryId":"${clean.galleryId}","galleryName":"Pics"}`);
});

test('stored records, older keys and the token', () => {
  const rows = [
    // stored text, protected token -> base, token, id (string or pattern), name, rewrite, token to move
    ['{"baseUrl":"x.test","galleryId":"g1","galleryName":" N "}', 'kept', 'https://x.test', 'kept', 'g1', 'N', null, ''],
    ['{"endpoint":"https://x.test/b/upload.php","token":" old "}', '', 'https://x.test/b', 'old', /^lumarello-[0-9a-f]{8}$/, '', '{"endpoint":"https://x.test/b/upload.php"}', 'old'],
    ['{"endpoint":"e.test","baseUrl":"b.test","token":"old","extra":1}', 'kept', 'https://b.test', 'kept', /^lumarello-/, '', '{"endpoint":"e.test","baseUrl":"b.test","extra":1}', ''],
    ['{"gallery_name":"Old Name","gallery_id":"Old_ID","galleryName":""}', '', '', '', 'old_id', 'Old Name', null, ''],
    ['{"galleryId":"!!!","galleryName":"Team"}', '', '', '', /^team-[0-9a-f]{8}$/, 'Team', null, ''],
    ['{"baseUrl":0,"token":false,"galleryId":null}', '', '', '', /^lumarello-/, '', '{"baseUrl":0,"galleryId":null}', ''],
    ['{"baseUrl":12345}', '', 'https://12345', '', /^lumarello-/, '', null, ''],
    // shapes that are neither text nor a number count as not set; none of them throws
    ['{"baseUrl":{"toString":1},"token":{"toString":1}}', '', '', '', /^lumarello-/, '', '{"baseUrl":{"toString":1}}', ''],
    ['{"baseUrl":true,"endpoint":"e.test","galleryName":["N"],"gallery_name":"Old","galleryId":{}}', '', 'https://e.test', '', /^old-[0-9a-f]{8}$/, 'Old', null, ''],
    [null, 'kept', '', 'kept', /^lumarello-/, '', null, ''],
    ['not json', 'kept', '', '', /^lumarello-/, '', null, ''],
    ['null', '', '', '', /^lumarello-/, '', null, ''],
    ['["baseUrl"]', '', '', '', /^lumarello-/, '', null, ''],
    ['"text"', '', '', '', /^lumarello-/, '', null, ''],
  ];
  for (const [text, kept, base, token, id, name, rewrite, move] of rows) {
    const got = parseStoredUploadConfig(text, kept);
    const label = String(text);
    assert.equal(got.config.baseUrl, base, label);
    assert.equal(got.config.token, token, label);
    if (typeof id === 'string') assert.equal(got.config.galleryId, id, label);
    else assert.match(got.config.galleryId, id, label);
    assert.equal(got.config.galleryName, name, label);
    assert.equal(got.rewrite, rewrite, label);
    assert.equal(got.tokenToMove, move, label);
  }
});
