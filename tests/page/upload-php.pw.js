// Upload, Link and the two endpoint checks against the PHP test endpoint (PHP's own multipart
// parser reads what the page sends).
import { test, expect as baseExpect, openPage, PAGE_ORIGIN } from './fixtures.js';
import config from '../../playwright.config.js';
import {
  startUploadEndpoint, secureOriginLaunchOptions, grantUploadPermissions, openBasePicture,
} from './upload-endpoint.js';

test.use({ launchOptions: secureOriginLaunchOptions(config.use.launchOptions, PAGE_ORIGIN) });

// Requests go through a real server; on a busy machine its answers can take a while.
const expect = baseExpect.configure({ timeout: 15000 });
const TOKEN = 'tok&en=+ x';
let ep;
let htmlPage;
test.beforeAll(async () => {
  ep = await startUploadEndpoint({ token: TOKEN });
  htmlPage = await (await fetch(`${ep.base('html-body', { reply: 'html' })}/upload.php`)).text();
});
test.afterAll(async () => { await ep?.stop(); });
test.beforeEach(async ({ context }) => { await grantUploadPermissions(context, PAGE_ORIGIN); });

const status = (page) => page.locator('#status');
const result = (page) => page.locator('#testResult');
const clipboardText = (page) => page.evaluate(() => navigator.clipboard.readText());
const setClipboard = (page, text) => page.evaluate((t) => navigator.clipboard.writeText(t), text);
const storedRecord = async (page) => JSON.parse(await page.evaluate(() => localStorage.getItem('lumarelloUploadConfig')));

function seeded(record, token = TOKEN) {
  return {
    storage: { lumarelloFirstRunSeen: '1', lumarelloUploadConfig: JSON.stringify(record) },
    protectedToken: token,
  };
}

async function clickEntry(page, id) {
  await page.click('#actionsBtn');
  await page.click(id);
}

async function saveSettings(page, base, token = TOKEN) {
  await clickEntry(page, '#settingsMenuBtn');
  await page.fill('#baseUrlInput', base);
  await page.fill('#uploadTokenInput', token);
  await page.click('#saveSettingsBtn');
  await expect(status(page)).toHaveText('Settings saved');
  await page.click('#settingsCloseBtn');
}

// Names, file names and content types of the parts as they went over the wire, in order.
function wireParts(request) {
  const body = request.postDataBuffer().toString('latin1');
  const heads = /Content-Disposition: form-data; name="([^"]+)"(?:; filename="([^"]*)")?\r\n(?:Content-Type: ([^\r]+)\r\n)?/g;
  return [...body.matchAll(heads)].map((m) => [m[1], m[2] ?? null, m[3] ?? null]);
}

test('an upload sends its parts as PHP receives them and copies the returned link', async ({ page }) => {
  const run = 'parts';
  await openPage(page, seeded({ baseUrl: `${ep.base(run)}/upload.php`, galleryId: 'Team_A', galleryName: ' Team Pics ' }));
  await openBasePicture(page, 48, 36, '#123456');
  const sent = page.waitForRequest((r) => r.url().endsWith('/upload.php'));
  const before = Date.now();
  await clickEntry(page, '#uploadBtn');
  await expect(status(page)).toHaveText('Uploaded; link copied');
  const after = Date.now();

  const [entry, ...more] = await ep.received(run);
  expect(more).toEqual([]);
  expect(entry.fields).toEqual([['token', TOKEN], ['gallery_id', 'team_a'], ['gallery_name', 'Team Pics']]);
  expect(entry.files).toHaveLength(1);
  const [file] = entry.files;
  expect(file.field).toBe('file');
  expect(file.type).toBe('image/png');
  const stamp = /^lumarello-([1-9][0-9]*)\.png$/.exec(file.name);
  expect(stamp).not.toBeNull();
  expect(Number(stamp[1])).toBeGreaterThanOrEqual(before);
  expect(Number(stamp[1])).toBeLessThanOrEqual(after);
  const exported = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png').split(',')[1]);
  expect(file.base64).toBe(exported);
  expect(wireParts(await sent)).toEqual([
    ['token', null, null], ['gallery_id', null, null], ['gallery_name', null, null], ['file', file.name, 'image/png'],
  ]);

  // the link on the clipboard is the stored file
  const link = await clipboardText(page);
  expect(link).toMatch(new RegExp(`^${ep.origin}/files/[0-9a-f]{8}-${file.name}$`));
  expect(Buffer.from(await (await fetch(link)).arrayBuffer()).toString('base64')).toBe(exported);

  await setClipboard(page, 'something else');
  await clickEntry(page, '#linkBtn');
  await expect(status(page)).toHaveText('Link copied');
  expect(await clipboardText(page)).toBe(link);
});

test('how the upload judges the replies; a failure keeps the earlier link', async ({ page }) => {
  test.slow();
  await openPage(page, seeded({ baseUrl: ep.base('judge-500', { reply: 'status500' }), galleryId: 'g', galleryName: '' }));
  await openBasePicture(page, 30, 20, '#445566');
  await clickEntry(page, '#uploadBtn');
  await expect(status(page)).toHaveText('Uploaded; link copied');
  const accepted = await clipboardText(page);
  expect(accepted).toContain(`${ep.origin}/files/`);

  const rows = [
    [ep.base('judge-nourl', { reply: 'nourl' }), TOKEN, 'Upload failed: Upload failed'],
    [ep.base('judge-null', { reply: 'null' }), TOKEN, 'Upload failed: Upload failed'],
    [ep.base('judge-html', { reply: 'html' }), TOKEN, `Upload failed: Server did not return JSON: ${htmlPage.slice(0, 160)}`],
    [ep.base('judge-token'), 'wrong', 'Upload failed: Invalid token'],
    [ep.base('judge-cors', { cors: 'none' }), TOKEN, 'Upload failed: Failed to fetch'],
  ];
  for (const [base, token, text] of rows) {
    await saveSettings(page, base, token);
    await clickEntry(page, '#uploadBtn');
    await expect(status(page)).toHaveText(text);
  }
  await setClipboard(page, '');
  await clickEntry(page, '#linkBtn');
  await expect(status(page)).toHaveText('Link copied');
  expect(await clipboardText(page)).toBe(accepted);

  // values typed into the panel but not saved are not used
  await saveSettings(page, ep.base('judge-stored'));
  await clickEntry(page, '#settingsMenuBtn');
  await page.fill('#baseUrlInput', ep.base('judge-typed'));
  await page.click('#settingsCloseBtn');
  await clickEntry(page, '#uploadBtn');
  await expect(status(page)).toHaveText('Uploaded; link copied');
  expect(await ep.received('judge-stored')).toHaveLength(1);
  expect(await ep.received('judge-typed')).toEqual([]);
});

test('Test Endpoint and Test Upload judge JSON, then the status, and store only when they pass', async ({ page }) => {
  test.slow();
  await openPage(page, seeded({ baseUrl: 'https://before.example.com', galleryId: 'before', galleryName: '' }));
  await clickEntry(page, '#settingsMenuBtn');
  const endpointOf = (base) => `${base}/upload.php`;
  const rows = [
    ['#testSettingsBtn', 'check-ping', {}, TOKEN, (e) => `PASS: ${e}`],
    ['#testUploadBtn', 'check-up', {}, TOKEN,
      () => new RegExp(`^PASS: test upload OK \u2014 ${ep.origin}/files/[0-9a-f]{8}-lumarello-test-[0-9]+\\.png \u2014 test file deleted$`)],
    ['#testUploadBtn', 'check-keep', { reply: 'nodelete' }, TOKEN,
      () => new RegExp(`^PASS: test upload OK \u2014 ${ep.origin}/files/[0-9a-f]{8}-lumarello-test-[0-9]+\\.png$`)],
    ['#testUploadBtn', 'check-nourl', { reply: 'nourl' }, TOKEN, (e) => `PASS: test upload OK \u2014 ${e}`],
    ['#testSettingsBtn', 'check-500', { reply: 'status500' }, TOKEN, () => 'FAIL: HTTP 500'],
    ['#testUploadBtn', 'check-500u', { reply: 'status500' }, TOKEN, () => 'FAIL: HTTP 500'],
    ['#testSettingsBtn', 'check-null', { reply: 'null' }, TOKEN, () => 'FAIL: HTTP 200'],
    ['#testUploadBtn', 'check-html', { reply: 'html' }, TOKEN,
      (e) => `FAIL: No JSON returned from ${e}. Response: ${htmlPage.slice(0, 180)}`],
    ['#testSettingsBtn', 'check-token', {}, 'wrong', () => 'FAIL: Invalid token'],
    ['#testSettingsBtn', 'check-cors', { cors: 'none' }, TOKEN, () => 'FAIL: Failed to fetch'],
  ];
  let stored = await storedRecord(page);
  for (const [button, run, opts, token, want] of rows) {
    const base = ep.base(run, opts);
    await page.fill('#baseUrlInput', base);
    await page.fill('#uploadTokenInput', token);
    await page.fill('#galleryNameInput', 'Shots');
    await page.fill('#galleryIdInput', 'shots-1');
    // a blank box, so that each row waits for its own result
    await page.evaluate(() => { const box = document.getElementById('testResult'); box.className = ''; box.textContent = ''; });
    await page.click(button);
    const expected = want(endpointOf(base));
    const passes = typeof expected !== 'string' || expected.startsWith('PASS');
    await expect(result(page), run).toHaveAttribute('class', passes ? 'test-result ok' : 'test-result bad');
    await expect(result(page), run).toHaveText(expected);
    const shown = await result(page).textContent();
    await expect(status(page)).toHaveText(shown.length > 80 ? `${shown.slice(0, 80)}\u2026` : shown);
    if (passes) stored = { baseUrl: base, galleryId: 'shots-1', galleryName: 'Shots' };
    expect(await storedRecord(page), run).toEqual(stored);
  }
  expect((await ep.received('check-ping'))[0].fields.map(([n]) => n)).toEqual(['token', 'gallery_id', 'gallery_name', 'ping']);
  expect((await ep.received('check-up'))[0].fields.map(([n]) => n))
    .toEqual(['token', 'gallery_id', 'gallery_name', 'test_upload', 'delete_after']);
});

test('the test picture, a blank gallery name and an empty Gallery ID field', async ({ page }) => {
  const run = 'picture';
  await openPage(page, seeded({ baseUrl: '', galleryId: 'x', galleryName: '' }, ''));
  await clickEntry(page, '#settingsMenuBtn');
  await page.fill('#baseUrlInput', ep.base(run));
  await page.fill('#uploadTokenInput', `  ${TOKEN}  `);
  await page.fill('#galleryNameInput', '    ');
  await page.fill('#galleryIdInput', '');
  const sent = page.waitForRequest((r) => r.url().endsWith('/upload.php'));
  await page.click('#testUploadBtn');
  await expect(result(page)).toHaveAttribute('class', 'test-result ok');

  const [entry] = await ep.received(run);
  const sentId = entry.fields.find(([n]) => n === 'gallery_id')[1];
  expect(sentId).toMatch(/^lumarello-[0-9a-f]{8}$/);
  expect(entry.fields).toEqual([['token', TOKEN], ['gallery_id', sentId], ['test_upload', '1'], ['delete_after', '1']]);
  const [file] = entry.files;
  expect(file.name).toMatch(/^lumarello-test-[1-9][0-9]*\.png$/);
  expect(file.type).toBe('image/png');
  expect(wireParts(await sent).map(([n]) => n)).toEqual(['token', 'gallery_id', 'test_upload', 'delete_after', 'file']);
  const png = Buffer.from(file.base64, 'base64');
  expect([png.readUInt32BE(16), png.readUInt32BE(20)]).toEqual([64, 32]);
  const pixels = await page.evaluate(async (b64) => {
    const bitmap = await createImageBitmap(await (await fetch(`data:image/png;base64,${b64}`)).blob());
    const c = new OffscreenCanvas(64, 32);
    const ctx = c.getContext('2d');
    ctx.drawImage(bitmap, 0, 0);
    const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data);
    // corner, plate edge, and whether any text pixel is dark inside the plate
    const plate = ctx.getImageData(4, 4, 56, 24).data;
    let dark = 0;
    for (let i = 0; i < plate.length; i += 4) if (plate[i + 1] < 100) dark++;
    return { corner: at(1, 1), plate: at(5, 5), dark };
  }, file.base64);
  expect(pixels.corner).toEqual([0x0b, 0x11, 0x18, 255]);
  expect(pixels.plate).toEqual([0x45, 0xdc, 0xff, 255]);
  expect(pixels.dark).toBeGreaterThan(20);

  // the passing test stored the id that was sent; the field stays empty
  expect(await storedRecord(page)).toEqual({ baseUrl: ep.base(run), galleryId: sentId, galleryName: '' });
  await expect(page.locator('#galleryIdInput')).toHaveValue('');
});

test('two uploads both run; the one that finishes last decides the status and the link', async ({ page }) => {
  test.slow();
  await openPage(page, seeded({ baseUrl: ep.base('slow', { hold: 'slow-upload' }), galleryId: 'g', galleryName: '' }));
  await openBasePicture(page, 20, 20, '#994422');
  await clickEntry(page, '#uploadBtn');
  await expect(status(page)).toHaveText('Uploading...');
  await expect.poll(async () => (await ep.received('slow')).length).toBe(1);

  await saveSettings(page, ep.base('quick'));
  await clickEntry(page, '#uploadBtn');
  await expect(status(page)).toHaveText('Uploaded; link copied');
  const quickLink = await clipboardText(page);
  expect(quickLink).toContain('/files/');

  await ep.release('slow-upload');
  await expect.poll(() => clipboardText(page)).not.toBe(quickLink);
  const slowLink = await clipboardText(page);
  await expect(status(page)).toHaveText('Uploaded; link copied');
  await setClipboard(page, '');
  await clickEntry(page, '#linkBtn');
  expect(await clipboardText(page)).toBe(slowLink);
  expect(await ep.received('quick')).toHaveLength(1);
});

test('a refused clipboard write keeps the new link for the Link entry', async ({ page, context }) => {
  await openPage(page, seeded({ baseUrl: ep.base('refused'), galleryId: 'g', galleryName: '' }));
  await openBasePicture(page, 20, 20, '#225588');
  await context.clearPermissions();
  await grantUploadPermissions(context, PAGE_ORIGIN, { clipboard: false });
  await clickEntry(page, '#uploadBtn');
  await expect(status(page)).toHaveText(/^Link copy failed: NotAllowedError: /);

  await grantUploadPermissions(context, PAGE_ORIGIN);
  await clickEntry(page, '#linkBtn');
  await expect(status(page)).toHaveText('Link copied');
  const [entry] = await ep.received('refused');
  expect(await clipboardText(page)).toMatch(new RegExp(`/files/[0-9a-f]{8}-${entry.files[0].name}$`));
});

test('no redirect takes the token or the picture to another host; one within the endpoint is followed', async ({ page }) => {
  test.slow();
  const other = await startUploadEndpoint({ token: TOKEN });
  try {
    // the other host lets any origin read it, so the page can tell where the redirect leads
    const elsewhere = `${other.base('elsewhere', { cors: 'any' })}/upload.php`;
    const hidden = `${other.base('hidden')}/upload.php`;
    const otherHost = new URL(other.origin).host;
    await openPage(page, seeded({ baseUrl: '', galleryId: 'g', galleryName: '' }));
    await openBasePicture(page, 24, 16, '#336699');
    const rows = [
      ['up-307', { redirect: 307, to: elsewhere }, `Upload failed: the endpoint redirected to another host (${otherHost})`],
      ['up-308', { redirect: 308, to: elsewhere }, `Upload failed: the endpoint redirected to another host (${otherHost})`],
      ['up-302', { redirect: 302, to: elsewhere }, `Upload failed: the endpoint redirected to another host (${otherHost})`],
      ['up-hidden', { redirect: 307, to: hidden }, 'Upload failed: the endpoint redirected to an unknown address'],
    ];
    for (const [run, opts, text] of rows) {
      await saveSettings(page, ep.base(run, opts));
      await clickEntry(page, '#uploadBtn');
      await expect(status(page), run).toHaveText(text);
      // the endpoint itself got the form once, and answered with the redirect
      const [entry, ...more] = await ep.received(run);
      expect(more, run).toEqual([]);
      expect(entry.redirectedTo, run).toBe(opts.to);
      expect(entry.fields[0], run).toEqual(['token', TOKEN]);
    }

    await clickEntry(page, '#settingsMenuBtn');
    await page.fill('#uploadTokenInput', TOKEN);
    const checks = [
      ['#testSettingsBtn', 'check-307', { redirect: 307, to: elsewhere }, `FAIL: redirected to ${otherHost}`],
      ['#testUploadBtn', 'check-up-302', { redirect: 302, to: elsewhere }, `FAIL: redirected to ${otherHost}`],
      ['#testSettingsBtn', 'check-hidden', { redirect: 307, to: hidden }, 'FAIL: redirected to an unknown address'],
    ];
    for (const [button, run, opts, text] of checks) {
      await page.fill('#baseUrlInput', ep.base(run, opts));
      // a blank box, so that each row waits for its own result
      await page.evaluate(() => { const box = document.getElementById('testResult'); box.className = ''; box.textContent = ''; });
      await page.click(button);
      await expect(result(page), run).toHaveAttribute('class', 'test-result bad');
      await expect(result(page), run).toHaveText(text);
    }
    await page.click('#settingsCloseBtn');
    // nothing at all reached the other host
    expect(await other.received()).toEqual([]);

    // within the endpoint's own origin the redirect is followed, with the whole form
    await saveSettings(page, ep.base('moved', { redirect: 307, to: `${ep.base('moved-here')}/upload.php` }));
    await clickEntry(page, '#uploadBtn');
    await expect(status(page)).toHaveText('Uploaded; link copied');
    const [arrived] = await ep.received('moved-here');
    expect(arrived.fields).toEqual([['token', TOKEN], ['gallery_id', 'g']]);
    expect(arrived.files.map((f) => f.field)).toEqual(['file']);
    expect(await clipboardText(page)).toContain(`${ep.origin}/files/`);
  } finally {
    await other.stop();
  }
});
