// The upload settings panel, its storage and the gallery entries, against the fake host.
import { test, expect, openPage, PAGE_ORIGIN } from './fixtures.js';
import config from '../../playwright.config.js';
import { secureOriginLaunchOptions, grantUploadPermissions, openBasePicture } from './upload-endpoint.js';

test.use({ launchOptions: secureOriginLaunchOptions(config.use.launchOptions, PAGE_ORIGIN) });
test.beforeEach(async ({ context }) => { await grantUploadPermissions(context, PAGE_ORIGIN); });

const KEY = 'lumarelloUploadConfig';
const TOKEN_NOT_STORED = 'Upload token could not be stored; kept for this run only';
const ID_OF = (slug) => new RegExp(`^${slug}-[0-9a-f]{8}$`);

const status = (page) => page.locator('#status');
const result = (page) => page.locator('#testResult');
const storedRecord = (page) => page.evaluate((k) => localStorage.getItem(k), KEY);
const callsOf = (page, cmd) => page.evaluate((c) => window.__fakeHost.callsOf(c).map((x) => x.args), cmd);
const protectedToken = (page) => page.evaluate(() => window.__fakeHost.protected.uploadToken);
const clipboardText = (page) => page.evaluate(() => navigator.clipboard.readText());

async function openSettings(page) {
  await page.click('#actionsBtn');
  await page.click('#settingsMenuBtn');
  await expect(page.locator('#settingsBackdrop')).toBeVisible();
  await expect(page.locator('#actionsMenu')).toBeHidden();
}

async function fillForm(page, { base, token, name, id }) {
  if (base !== undefined) await page.fill('#baseUrlInput', base);
  if (token !== undefined) await page.fill('#uploadTokenInput', token);
  if (name !== undefined) await page.fill('#galleryNameInput', name);
  if (id !== undefined) await page.fill('#galleryIdInput', id);
}

// The first-run panel is dismissed, so it does not cover the toolbar.
function seeded(record = null, token = '') {
  const storage = { lumarelloFirstRunSeen: '1' };
  if (record) storage[KEY] = JSON.stringify(record);
  return { storage, protectedToken: token };
}

test('the panel: its fields, opening refills them, and how it closes', async ({ page }) => {
  await openPage(page, seeded({ baseUrl: 'https://shots.example.com', galleryId: 'team_a', galleryName: 'Team' }, 'tok'));
  await expect(status(page)).toHaveText('Ready');
  await openSettings(page);
  await expect(page.locator('#settingsBackdrop .settings-head')).toContainText('Lumarello Upload Settings');
  await expect(page.locator('#uploadTokenInput')).toHaveAttribute('type', 'password');
  await expect(page.locator('#baseUrlInput')).toHaveValue('https://shots.example.com');
  await expect(page.locator('#uploadTokenInput')).toHaveValue('tok');
  await expect(page.locator('#galleryNameInput')).toHaveValue('Team');
  await expect(page.locator('#galleryIdInput')).toHaveValue('team_a');
  await expect(result(page)).toHaveText(
    'Upload endpoint: https://shots.example.com/upload.php \u2014 Gallery: https://shots.example.com/?g=team_a');
  await expect(result(page)).toHaveAttribute('class', 'test-result');

  // Escape and a press inside leave the panel; unsaved edits are gone at the next opening.
  await page.fill('#baseUrlInput', 'https://other.example.com');
  await page.press('#baseUrlInput', 'Escape');
  await page.click('#settingsBackdrop .small-note');
  await expect(page.locator('#settingsBackdrop')).toBeVisible();
  await page.mouse.click(5, 300);
  await expect(page.locator('#settingsBackdrop')).toBeHidden();
  await openSettings(page);
  await expect(page.locator('#baseUrlInput')).toHaveValue('https://shots.example.com');
  await page.click('#settingsCloseBtn');
  await expect(page.locator('#settingsBackdrop')).toBeHidden();
});

test('Save Settings with empty fields stores an empty record and shows both parts empty', async ({ page }) => {
  await openPage(page, seeded());
  await expect(status(page)).toHaveText('Set base URL');
  await openSettings(page);
  await expect(result(page)).toHaveText(/^Gallery ID ready: lumarello-[0-9a-f]{8}$/);
  await fillForm(page, { id: '' });
  await page.click('#saveSettingsBtn');
  await expect(status(page)).toHaveText('Settings saved');
  await expect(result(page)).toHaveText('Saved. Upload endpoint:  \u2014 Gallery: ');
  await expect(result(page)).toHaveAttribute('class', 'test-result ok');
  const record = JSON.parse(await storedRecord(page));
  expect(Object.keys(record)).toEqual(['baseUrl', 'galleryId', 'galleryName']);
  expect(record.baseUrl).toBe('');
  expect(record.galleryId).toMatch(ID_OF('lumarello'));
  await expect(page.locator('#galleryIdInput')).toHaveValue('');
});

test('Save Settings cleans the values, keeps the token out of local storage, leaves the fields', async ({ page }) => {
  await openPage(page, seeded());
  await openSettings(page);
  await fillForm(page, { base: '  Shots.Example.com/Upload.php?x=1 ', token: '  s3cr&t  ', name: '  My Gallery ', id: '' });
  await page.click('#saveSettingsBtn');
  await expect(status(page)).toHaveText('Settings saved');
  const record = JSON.parse(await storedRecord(page));
  expect(record.baseUrl).toBe('https://Shots.Example.com');
  expect(record.galleryName).toBe('My Gallery');
  expect(record.galleryId).toMatch(ID_OF('my-gallery'));
  expect(await callsOf(page, 'shell:secret|store')).toEqual([{ key: 'uploadToken', value: 's3cr&t' }]);
  const everything = await page.evaluate(() => JSON.stringify({ ...localStorage }));
  expect(everything).not.toContain('s3cr&t');
  await expect(result(page)).toHaveText(
    `Saved. Upload endpoint: https://Shots.Example.com/upload.php \u2014 Gallery: https://Shots.Example.com/?g=${record.galleryId}`);
  // the fields stand as typed until the next opening
  await expect(page.locator('#baseUrlInput')).toHaveValue('  Shots.Example.com/Upload.php?x=1 ');
  await expect(page.locator('#galleryIdInput')).toHaveValue('');
  await page.click('#settingsCloseBtn');
  await openSettings(page);
  await expect(page.locator('#baseUrlInput')).toHaveValue('https://Shots.Example.com');
  await expect(page.locator('#uploadTokenInput')).toHaveValue('s3cr&t');
  await expect(page.locator('#galleryIdInput')).toHaveValue(record.galleryId);
  // saving the same token again does not rewrite protected storage
  await page.click('#saveSettingsBtn');
  expect(await callsOf(page, 'shell:secret|store')).toHaveLength(1);
});

test('Clear Settings removes the record and the token and shows a new id', async ({ page }) => {
  await openPage(page, seeded({ baseUrl: 'https://x.example.com', galleryId: 'mine', galleryName: 'N' }, 'tok'));
  await openSettings(page);
  await page.click('#clearSettingsBtn');
  await expect(status(page)).toHaveText('Settings cleared');
  await expect(result(page)).toHaveText('Settings cleared.');
  await expect(result(page)).toHaveAttribute('class', 'test-result');
  expect(await storedRecord(page)).toBeNull();
  expect(await callsOf(page, 'shell:secret|remove')).toEqual([{ key: 'uploadToken' }]);
  expect(await protectedToken(page)).toBe('');
  for (const id of ['#baseUrlInput', '#uploadTokenInput', '#galleryNameInput']) await expect(page.locator(id)).toHaveValue('');
  await expect(page.locator('#galleryIdInput')).toHaveValue(ID_OF('lumarello'));
});

test('Generate Gallery ID uses the name as typed and stores nothing', async ({ page }) => {
  await openPage(page, seeded());
  await openSettings(page);
  for (const [name, slug] of [['My Gallery', 'my-gallery'], ['', 'lumarello'], ['   ', 'gallery']]) {
    await fillForm(page, { name, id: 'old' });
    await page.click('#generateGalleryIdBtn');
    await expect(page.locator('#galleryIdInput')).toHaveValue(ID_OF(slug));
    await expect(status(page)).toHaveText('Gallery ID generated');
  }
  expect(await storedRecord(page)).toBeNull();
});

test('Copy Public Gallery Link: needs a base, stores the form, copies the public link', async ({ page }) => {
  await openPage(page, seeded({ baseUrl: 'https://x.example.com', galleryId: 'g', galleryName: '' }, 'tok'));
  await openBasePicture(page, 40, 30, '#204060');
  await openSettings(page);
  await fillForm(page, { base: '   ' });
  await page.click('#copyGalleryLinkBtn');
  await expect(status(page)).toHaveText('Base URL required');
  expect(JSON.parse(await storedRecord(page)).baseUrl).toBe('https://x.example.com');

  await fillForm(page, { base: 'pics.example.com/', token: '', id: 'Team A' });
  await page.click('#copyGalleryLinkBtn');
  await expect(status(page)).toHaveText('Public gallery link copied');
  expect(await clipboardText(page)).toBe('https://pics.example.com/?g=team-a');
  expect(JSON.parse(await storedRecord(page))).toEqual({ baseUrl: 'https://pics.example.com', galleryId: 'team-a', galleryName: '' });
  expect(await callsOf(page, 'shell:secret|remove')).toHaveLength(1);

  // the empty token now stored makes Upload ask for the settings again
  await page.click('#settingsCloseBtn');
  await page.click('#actionsBtn');
  await page.click('#uploadBtn');
  await expect(status(page)).toHaveText('Upload settings required');
  await expect(page.locator('#settingsBackdrop')).toBeVisible();
});

test('Open My Gallery and the Gallery entry open their links through the shell', async ({ page }) => {
  await openPage(page, seeded());
  // not configured: the entry asks for the settings
  await page.click('#actionsBtn');
  await page.click('#galleryMenuBtn');
  await expect(status(page)).toHaveText('Set base URL first');
  await expect(page.locator('#settingsBackdrop')).toBeVisible();
  expect(await callsOf(page, 'plugin:opener|open_url')).toEqual([]);

  await fillForm(page, { base: 'https://g.example.com', token: 'a&b=c+d e', id: 'mine' });
  await page.click('#openGallerySettingsBtn');
  await expect(status(page)).toHaveText('Public gallery opened');
  await page.click('#settingsCloseBtn');
  await page.click('#actionsBtn');
  await page.click('#galleryMenuBtn');
  await expect(status(page)).toHaveText('Admin gallery opened');
  expect(await callsOf(page, 'plugin:opener|open_url')).toEqual([
    { url: 'https://g.example.com/?g=mine' },
    { url: 'https://g.example.com/?g=mine&token=a%26b%3Dc%2Bd%20e' },
  ]);

  await page.evaluate(() => { window.__fakeHost.responders['plugin:opener|open_url'] = async ({ url }) => { throw `Not allowed to open url ${url}`; }; });
  await page.click('#actionsBtn');
  await page.click('#galleryMenuBtn');
  await expect(status(page)).toHaveText('Gallery open failed: Not allowed to open url https://g.example.com/?g=mine&token=a%26b%3Dc%2Bd%20e');
});

test('an older record with endpoint and token loads configured and moves its token', async ({ page }) => {
  const older = { endpoint: 'https://old.example.com/app/upload.php', token: ' legacy ', other: 1 };
  await openPage(page, seeded(older));
  await expect(status(page)).toHaveText('Ready');
  expect(await callsOf(page, 'shell:secret|store')).toEqual([{ key: 'uploadToken', value: 'legacy' }]);
  expect(JSON.parse(await storedRecord(page))).toEqual({ endpoint: older.endpoint, other: 1 });
  await openSettings(page);
  await expect(page.locator('#baseUrlInput')).toHaveValue('https://old.example.com/app');
  await expect(page.locator('#uploadTokenInput')).toHaveValue('legacy');
  const firstId = await page.locator('#galleryIdInput').inputValue();
  expect(firstId).toMatch(ID_OF('lumarello'));
  // the id was never stored, so the next start makes another
  await page.reload();
  await openSettings(page);
  const secondId = await page.locator('#galleryIdInput').inputValue();
  expect(secondId).toMatch(ID_OF('lumarello'));
  expect(secondId).not.toBe(firstId);
});

test('without protected storage the token is kept for this run only', async ({ page }) => {
  await page.addInitScript(() => { window.__fakeHost.protected.available = false; });
  await openPage(page, seeded({ baseUrl: 'https://x.example.com', token: 'legacy' }));
  await expect(status(page)).toHaveText(TOKEN_NOT_STORED);
  expect(JSON.parse(await storedRecord(page))).toEqual({ baseUrl: 'https://x.example.com' });
  expect(await callsOf(page, 'shell:secret|store')).toEqual([]);
  await openSettings(page);
  await expect(page.locator('#uploadTokenInput')).toHaveValue('legacy');
  await page.click('#saveSettingsBtn');
  await expect(status(page)).toHaveText(TOKEN_NOT_STORED);
  expect(await storedRecord(page)).not.toContain('legacy');
});

test('a refused token write is reported after the save', async ({ page }) => {
  await openPage(page, seeded());
  await page.evaluate(() => { window.__fakeHost.responders['shell:secret|store'] = async () => { throw 'Secret Service unavailable'; }; });
  await openSettings(page);
  await fillForm(page, { base: 'x.example.com', token: 'abc' });
  await page.click('#saveSettingsBtn');
  await expect(status(page)).toHaveText(TOKEN_NOT_STORED);
  await expect(result(page)).toHaveAttribute('class', 'test-result ok');
  // the token still serves this run
  await page.click('#settingsCloseBtn');
  await page.click('#actionsBtn');
  await page.click('#galleryMenuBtn');
  await expect(status(page)).toHaveText('Admin gallery opened');
});

test('Upload without a picture or without complete settings sends nothing', async ({ page }) => {
  const requests = [];
  page.on('request', (r) => { if (r.method() === 'POST') requests.push(r.url()); });
  await openPage(page, seeded({ baseUrl: 'https://x.example.com' }));
  await page.click('#actionsBtn');
  await page.click('#uploadBtn');
  await expect(status(page)).toHaveText('Nothing to upload');
  await expect(page.locator('#actionsMenu')).toBeHidden();
  await expect(page.locator('#settingsBackdrop')).toBeHidden();

  await openBasePicture(page, 20, 20, '#336699');
  await page.click('#actionsBtn');
  await page.click('#uploadBtn');
  await expect(status(page)).toHaveText('Upload settings required');
  await expect(page.locator('#settingsBackdrop')).toBeVisible();

  await page.click('#settingsCloseBtn');
  await page.click('#actionsBtn');
  await page.click('#linkBtn');
  await expect(status(page)).toHaveText('No uploaded link yet');

  await openSettings(page);
  await fillForm(page, { base: '', token: 'tok' });
  for (const button of ['#testSettingsBtn', '#testUploadBtn']) {
    await page.click(button);
    await expect(result(page)).toHaveText('FAIL: Base URL and token are required.');
    await expect(result(page)).toHaveAttribute('class', 'test-result bad');
    await expect(status(page)).toHaveText('FAIL: Base URL and token are required.');
  }
  expect(requests).toEqual([]);
});

test('the panel\'s own styles, and one gallery column in a narrow window', async ({ page }) => {
  await openPage(page, seeded());
  await openSettings(page);
  const styles = await page.evaluate(() => {
    const css = (sel, ...props) => {
      const s = getComputedStyle(document.querySelector(sel));
      return props.map((p) => s.getPropertyValue(p));
    };
    const box = document.getElementById('testResult');
    const looks = {};
    for (const kind of ['', 'ok', 'bad']) {
      box.className = `test-result ${kind}`.trim();
      looks[kind || 'neutral'] = css('#testResult', 'color', 'background-color', 'border-top-color');
    }
    return {
      close: css('#settingsCloseBtn', 'width', 'height', 'padding-top', 'font-size', 'border-top-left-radius'),
      caption: css('#settingsBackdrop .field-caption', 'font-size', 'text-transform', 'color'),
      input: css('#uploadTokenInput', 'height', 'background-color', 'color', 'border-top-left-radius'),
      grid: css('#settingsBackdrop .gallery-grid', 'grid-template-columns'),
      clear: css('#clearSettingsBtn', 'background-color'),
      looks,
    };
  });
  expect(styles.close).toEqual(['34px', '34px', '0px', '20px', '10px']);
  expect(styles.caption).toEqual(['12px', 'uppercase', 'rgb(158, 185, 204)']);
  expect(styles.input).toEqual(['38px', 'rgb(16, 24, 32)', 'rgb(234, 247, 255)', '10px']);
  expect(styles.grid[0].split(' ')).toHaveLength(2);
  expect(styles.clear).toEqual(['rgb(83, 37, 50)']);
  expect(styles.looks).toEqual({
    neutral: ['rgb(181, 200, 216)', 'rgba(255, 255, 255, 0.043)', 'rgba(255, 255, 255, 0.1)'],
    ok: ['rgb(185, 255, 208)', 'rgba(48, 180, 98, 0.14)', 'rgba(88, 230, 142, 0.4)'],
    bad: ['rgb(255, 208, 212)', 'rgba(220, 60, 70, 0.14)', 'rgba(255, 95, 110, 0.42)'],
  });
  await page.setViewportSize({ width: 660, height: 760 });
  const columns = await page.evaluate(() => getComputedStyle(document.querySelector('.gallery-grid')).gridTemplateColumns);
  expect(columns.split(' ')).toHaveLength(1);
});

test('a damaged stored record loads what it can, and start-up runs to its end', async ({ page }) => {
  test.slow();
  const damaged = { toString: 1 };
  const badPalette = JSON.stringify({ stroke: damaged, fill: ['#123456'], alpha: { valueOf: 1 }, lineWidth: true });
  const rows = [
    // stored record, protected token -> first status, Base URL, token, name, id (text or pattern)
    [{ baseUrl: damaged }, '', 'Set base URL', '', '', '', ID_OF('lumarello')],
    [{ baseUrl: 'x.example.com', token: damaged }, '', 'Set base URL', 'https://x.example.com', '', '', ID_OF('lumarello')],
    [{ baseUrl: 'x.example.com', token: damaged }, 'kept', 'Ready', 'https://x.example.com', 'kept', '', ID_OF('lumarello')],
    [{ galleryName: damaged, galleryId: ['a'] }, '', 'Set base URL', '', '', '', ID_OF('lumarello')],
    [{ baseUrl: ['https://a.example.com'], endpoint: 'b.example.com', galleryName: true, gallery_name: 'Old' }, 'tok',
      'Ready', 'https://b.example.com', 'tok', 'Old', ID_OF('old')],
    [{ baseUrl: 'x.example.com', galleryId: damaged, gallery_id: 'Old_ID', galleryName: { valueOf: 1 } }, '',
      'Set base URL', 'https://x.example.com', '', '', 'old_id'],
    [{ baseUrl: 'x.example.com', galleryId: 12345 }, 'tok', 'Ready', 'https://x.example.com', 'tok', '', '12345'],
  ];
  await openPage(page, seeded());
  // each row's token stands in protected storage before the page's scripts run
  await page.addInitScript(() => { window.__fakeHost.protected.uploadToken = sessionStorage.getItem('rowToken') ?? ''; });
  for (const [record, token, first, base, shownToken, name, id] of rows) {
    const label = JSON.stringify(record);
    await page.evaluate(([entries, t]) => {
      localStorage.clear();
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
      sessionStorage.setItem('rowToken', t);
    }, [{ ...seeded(record).storage, lumarelloPaletteConfig: badPalette }, token]);
    await page.reload();
    await expect(status(page), label).toHaveText(first);
    // the palette fell back to its defaults as well
    for (const [field, value] of [['#strokeColor', '#ffffff'], ['#fillColor', '#000000'], ['#alpha', '35'], ['#lineWidth', '4']]) {
      await expect(page.locator(field), label).toHaveValue(value);
    }
    // the menu and the panel were wired, and show what was loaded
    await openSettings(page);
    await expect(page.locator('#baseUrlInput'), label).toHaveValue(base);
    await expect(page.locator('#uploadTokenInput'), label).toHaveValue(shownToken);
    await expect(page.locator('#galleryNameInput'), label).toHaveValue(name);
    await expect(page.locator('#galleryIdInput'), label).toHaveValue(id);
  }
});

test('an older token leaves the record only once protected storage holds it; a refusal keeps it for the next start', async ({ page }) => {
  // protected storage refuses while the session says so, as a locked keyring does
  await page.addInitScript(() => {
    window.__fakeHost.responders['shell:secret|store'] = async ({ value }) => {
      if (sessionStorage.getItem('refuse') === '1') throw 'Keyring is locked';
      window.__fakeHost.protected.uploadToken = value;
      return null;
    };
  });
  await page.addInitScript(() => { if (!sessionStorage.getItem('refuse')) sessionStorage.setItem('refuse', '1'); });
  const older = { baseUrl: 'https://x.example.com', token: 'legacy', galleryId: 'mine' };
  await openPage(page, seeded(older));
  await expect(status(page)).toHaveText(TOKEN_NOT_STORED);
  expect(await callsOf(page, 'shell:secret|store')).toEqual([{ key: 'uploadToken', value: 'legacy' }]);
  expect(JSON.parse(await storedRecord(page))).toEqual(older);
  // the token still serves this run
  await page.click('#actionsBtn');
  await page.click('#galleryMenuBtn');
  await expect(status(page)).toHaveText('Admin gallery opened');
  expect((await callsOf(page, 'plugin:opener|open_url')).at(-1)).toEqual({ url: 'https://x.example.com/?g=mine&token=legacy' });

  // the next start tries again; this time the store succeeds and the record loses the token
  await page.evaluate(() => sessionStorage.setItem('refuse', '0'));
  await page.reload();
  await expect(status(page)).toHaveText('Ready');
  await expect.poll(async () => JSON.parse(await storedRecord(page))).toEqual({ baseUrl: 'https://x.example.com', galleryId: 'mine' });
  expect(await protectedToken(page)).toBe('legacy');
});

test('Clear Settings that local storage refuses keeps everything and says so', async ({ page }) => {
  const record = { baseUrl: 'https://x.example.com', galleryId: 'mine', galleryName: 'N' };
  await openPage(page, seeded(record, 'tok'));
  await openSettings(page);
  await fillForm(page, { base: 'typed.example.com', token: '', name: 'Typed' });
  await page.evaluate(() => {
    window.__removeItem = Storage.prototype.removeItem;
    Storage.prototype.removeItem = () => { throw new DOMException('The storage is read-only', 'SecurityError'); };
  });
  await page.click('#clearSettingsBtn');
  await expect(status(page)).toHaveText('Settings could not be cleared: The storage is read-only');
  await expect(result(page)).toHaveText('Settings could not be cleared: The storage is read-only');
  await expect(result(page)).toHaveAttribute('class', 'test-result bad');
  // the fields show what is stored again, and nothing was removed
  await expect(page.locator('#baseUrlInput')).toHaveValue('https://x.example.com');
  await expect(page.locator('#uploadTokenInput')).toHaveValue('tok');
  await expect(page.locator('#galleryNameInput')).toHaveValue('N');
  await expect(page.locator('#galleryIdInput')).toHaveValue('mine');
  expect(JSON.parse(await storedRecord(page))).toEqual(record);
  expect(await callsOf(page, 'shell:secret|remove')).toEqual([]);
  expect(await protectedToken(page)).toBe('tok');

  await page.evaluate(() => { Storage.prototype.removeItem = window.__removeItem; });
  await page.click('#clearSettingsBtn');
  await expect(status(page)).toHaveText('Settings cleared');
  expect(await storedRecord(page)).toBeNull();
});
