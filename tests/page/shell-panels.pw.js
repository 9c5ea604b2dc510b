// The first-run panel, the About panel and the actions menu.
import { test, expect, openPage } from './fixtures.js';

const CONFIGURED = {
  storage: { lumarelloUploadConfig: JSON.stringify({ baseUrl: 'HTTPS://shots.example.com/upload.php?x=1', galleryId: 'g-1' }) },
  protectedToken: 'secret-token',
};

const firstRunSeen = (page) => page.evaluate(() => localStorage.getItem('lumarelloFirstRunSeen'));

async function pressBackdropOutsidePanel(page, backdrop) {
  const box = await page.locator(`${backdrop} .settings-panel`).boundingBox();
  await page.mouse.click(box.x + box.width / 2, Math.max(2, box.y - 20));
}

const DISMISSALS = [
  ['the close button', (page) => page.click('#firstRunCloseBtn'), null],
  ['Skip', (page) => page.click('#firstRunSkipBtn'), 'Local mode'],
  ['Open Upload Settings', (page) => page.click('#firstRunSettingsBtn'), null],
  ['a press on the backdrop', (page) => pressBackdropOutsidePanel(page, '#firstRunBackdrop'), null],
];

for (const [way, dismiss, status] of DISMISSALS) {
  test(`the first-run panel shows at every start until dismissed by ${way}`, async ({ page }) => {
    await openPage(page);
    await expect(page.locator('#firstRunBackdrop')).toBeVisible();
    await dismiss(page);
    await expect(page.locator('#firstRunBackdrop')).toBeHidden();
    expect(await firstRunSeen(page)).toBe('1');
    await expect(page.locator('#status')).toHaveText(status ?? 'Set base URL');
    await expect(page.locator('#settingsBackdrop')).toBeVisible({ visible: way === 'Open Upload Settings' });
    await page.reload();
    await expect(page.locator('#workspace')).toBeVisible();
    await expect(page.locator('#firstRunBackdrop')).toBeHidden();
  });
}

test('until it is dismissed the first-run panel shows at every start', async ({ page }) => {
  await openPage(page);
  await expect(page.locator('#firstRunBackdrop')).toBeVisible();
  await page.reload();
  await expect(page.locator('#firstRunBackdrop')).toBeVisible();
  expect(await firstRunSeen(page)).toBeNull();
});

test('with upload configured the first-run panel does not appear and nothing is recorded', async ({ page }) => {
  await openPage(page, CONFIGURED);
  await expect(page.locator('#status')).toHaveText('Ready');
  await expect(page.locator('#firstRunBackdrop')).toBeHidden();
  expect(await firstRunSeen(page)).toBeNull();
});

test('a press inside the first-run panel or Escape leaves it open', async ({ page }) => {
  await openPage(page);
  await page.click('#firstRunBackdrop .settings-note');
  await page.keyboard.press('Escape');
  await expect(page.locator('#firstRunBackdrop')).toBeVisible();
  expect(await firstRunSeen(page)).toBeNull();
});

test('About opens from the menu; a press inside it or Escape leaves it, the backdrop closes it', async ({ page }) => {
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1' } });
  await page.click('#actionsBtn');
  await page.click('#aboutBtn');
  await expect(page.locator('#actionsMenu')).toBeHidden();
  // The version comes from the build's one version source.
  await expect(page.locator('#aboutBackdrop .about-version')).toHaveText('Version 2.6.9 Admin Gallery Fix');
  await page.click('#aboutBackdrop .about-grid');
  await page.keyboard.press('Escape');
  await expect(page.locator('#aboutBackdrop')).toBeVisible();
  await pressBackdropOutsidePanel(page, '#aboutBackdrop');
  await expect(page.locator('#aboutBackdrop')).toBeHidden();
});

test('About shows "Not configured" for a base address without a token', async ({ page }) => {
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1', ...CONFIGURED.storage } });
  await page.click('#actionsBtn');
  await page.click('#aboutBtn');
  await expect(page.locator('#aboutStorageTarget')).toHaveText('Not configured');
  await page.click('#aboutCloseBtn');
  await expect(page.locator('#aboutBackdrop')).toBeHidden();
});

test('About shows the normalised base address when base and token are set', async ({ page }) => {
  await openPage(page, CONFIGURED);
  await page.click('#actionsBtn');
  await page.click('#aboutBtn');
  await expect(page.locator('#aboutBackdrop')).toBeVisible();
  await expect(page.locator('#aboutStorageTarget')).toHaveText('HTTPS://shots.example.com');
});

test('the Actions button toggles the menu; presses outside the actions group close it', async ({ page }) => {
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1' } });
  const menu = page.locator('#actionsMenu');
  await expect(menu).toBeHidden();
  await page.click('#actionsBtn');
  await expect(menu).toBeVisible();
  await page.keyboard.press('Escape');
  await expect(menu).toBeVisible();
  await page.click('#actionsBtn');
  await expect(menu).toBeHidden();

  await page.click('#actionsBtn');
  // The menu's own frame, in the gap between two entries.
  const first = await page.locator('#resetBtn').boundingBox();
  await page.mouse.click(first.x + first.width / 2, first.y + first.height + 2.5);
  await expect(menu).toBeVisible();
  await page.mouse.click(300, 300);
  await expect(menu).toBeHidden();

  await page.click('#actionsBtn');
  await page.click('#toolbarDrag');
  await expect(menu).toBeHidden();
});
