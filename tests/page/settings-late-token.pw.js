// A token that the host does not know yet when the page starts (its Secret Service has not
// answered, or the keyring is locked): the page asks for it, opens a locked keyring only for the
// user's action, and what the user stores meanwhile wins over a late answer.
import { test, expect, openPage } from './fixtures.js';

const KEY = 'lumarelloUploadConfig';
const BASE = 'https://shots.example.com';
const status = (page) => page.locator('#status');
const lookups = (page) => page.evaluate(() => window.__fakeHost.callsOf('shell:secret|lookup').map((c) => c.args));

// The host's lookups stay open until the test answers them all.
async function openWithPendingToken(page) {
  await page.addInitScript(() => {
    const host = window.__fakeHost;
    host.protected.pending = true;
    const open = [];
    host.responders['shell:secret|lookup'] = () => new Promise((resolve) => { open.push(resolve); });
    window.__answerLookups = (values) => {
      for (const resolve of open.splice(0)) resolve(values);
    };
  });
  await openPage(page, {
    storage: { lumarelloFirstRunSeen: '1', [KEY]: JSON.stringify({ baseUrl: BASE, galleryId: 'team', galleryName: '' }) },
  });
}

const answer = (page, token) => page.evaluate((t) => window.__answerLookups({ available: true, uploadToken: t }), token);

async function openSettings(page) {
  await page.click('#actionsBtn');
  await page.click('#settingsMenuBtn');
  await expect(page.locator('#settingsBackdrop')).toBeVisible();
}

test('the start asks without opening the keyring; the late token completes the first status and the open panel', async ({ page }) => {
  await openWithPendingToken(page);
  await expect(status(page)).toHaveText('Set base URL');
  expect(await lookups(page)).toEqual([{ key: 'uploadToken', unlock: false }]);

  await openSettings(page);
  await expect(page.locator('#uploadTokenInput')).toHaveValue('');
  // Acting on the token may open the keyring.
  expect(await lookups(page)).toEqual([{ key: 'uploadToken', unlock: false }, { key: 'uploadToken', unlock: true }]);

  await answer(page, 'late-tok');
  await expect(status(page)).toHaveText('Ready');
  await expect(page.locator('#uploadTokenInput')).toHaveValue('late-tok');
  expect(await page.evaluate(() => window.__fakeHost.callsOf('shell:secret|store').length)).toBe(0);
});

test('the Gallery entry waits for the token and then opens the admin link', async ({ page }) => {
  await openWithPendingToken(page);
  await page.click('#actionsBtn');
  await page.click('#galleryMenuBtn');
  await expect.poll(() => lookups(page)).toContainEqual({ key: 'uploadToken', unlock: true });
  expect(await page.evaluate(() => window.__fakeHost.callsOf('plugin:opener|open_url').length)).toBe(0);
  await expect(page.locator('#settingsBackdrop')).toBeHidden();

  await answer(page, 'late-tok');
  await expect(status(page)).toHaveText('Admin gallery opened');
  expect(await page.evaluate(() => window.__fakeHost.callsOf('plugin:opener|open_url').map((c) => c.args.url)))
    .toEqual([`${BASE}/?g=team&token=late-tok`]);
});

test('a token saved while the lookup is pending is kept over the late answer', async ({ page }) => {
  await openWithPendingToken(page);
  await openSettings(page);
  await page.fill('#uploadTokenInput', 'typed');
  await page.click('#saveSettingsBtn');
  await expect(status(page)).toHaveText('Settings saved');

  await answer(page, 'late-tok');
  await page.click('#settingsCloseBtn');
  await openSettings(page);
  await expect(page.locator('#uploadTokenInput')).toHaveValue('typed');
  expect(await page.evaluate(() => window.__fakeHost.callsOf('shell:secret|store').map((c) => c.args.value))).toEqual(['typed']);
});
