// The first status, the mini status, the toolbar's place and the two narrow-window rules.
import { test, expect, openPage } from './fixtures.js';

const SEEN = { lumarelloFirstRunSeen: '1' };

// The toolbar's box after pending animation frames (placement and clamping) have run.
async function toolbarBox(page) {
  return page.evaluate(async () => {
    for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);
    const r = document.getElementById('toolbar').getBoundingClientRect();
    return { left: r.left, top: r.top, width: r.width, height: r.height, right: innerWidth - r.right, bottom: innerHeight - r.bottom };
  });
}

test('without a base address and token the first status is "Set base URL" on both lines', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  await expect(page.locator('#status')).toHaveText('Set base URL');
  await expect(page.locator('#miniStatus')).toHaveText('Set base URL');
});

test('with a base address and a token the first status is "Ready"', async ({ page }) => {
  await openPage(page, {
    storage: { ...SEEN, lumarelloUploadConfig: JSON.stringify({ baseUrl: 'shots.example.com', galleryId: 'g-1' }) },
    protectedToken: 'secret-token',
  });
  await expect(page.locator('#status')).toHaveText('Ready');
  await expect(page.locator('#miniStatus')).toHaveText('Ready');
});

test('a long status stands whole at the top and cut on the toolbar', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  // Hold the capture at its first step so its status stays up.
  await page.evaluate(() => { window.__fakeHost.responders['plugin:window|hide'] = () => new Promise(() => {}); });
  await page.click('#captureBtn');
  await expect(page.locator('#status')).toHaveText('Preparing capture...');
  await expect(page.locator('#miniStatus')).toHaveText('Preparing captur…');
});

test('the home place is centred 18 above the bottom', async ({ page }) => {
  await page.setViewportSize({ width: 1600, height: 900 });
  await openPage(page, { storage: SEEN });
  const box = await toolbarBox(page);
  expect(box).toMatchObject({ width: 840, height: 70, left: 380, top: 900 - 70 - 18 });
});

// At 1301 the rule gives 760, or the width of the toolbar's content where that is more.
for (const [width, toolbarWidth, miniShown] of [[1300, 1272, false], [1301, 760, true], [1180, 1152, false]]) {
  test(`at a window width of ${width} the toolbar is ${toolbarWidth} wide (or its content's width) and the mini status ${miniShown ? 'shown' : 'not displayed'}`, async ({ page }) => {
    await page.setViewportSize({ width, height: 760 });
    await openPage(page, { storage: SEEN });
    const content = await page.evaluate(() => {
      const toolbar = document.getElementById('toolbar');
      toolbar.style.width = 'min-content';
      const w = toolbar.getBoundingClientRect().width;
      toolbar.style.width = '';
      return w;
    });
    expect((await toolbarBox(page)).width).toBe(width > 1300 ? Math.max(toolbarWidth, content) : toolbarWidth);
    expect(await page.evaluate(() => {
      const toolbar = document.getElementById('toolbar');
      return toolbar.scrollWidth <= toolbar.clientWidth;
    })).toBe(true);
    await expect(page.locator('#miniStatus')).toBeVisible({ visible: miniShown });
    await expect(page.locator('#miniStatus')).toHaveText('Set base URL');
  });
}

test('at 920 and less the tool row wraps and the toolbar follows its content', async ({ page }) => {
  const layout = () => page.evaluate(() => ({
    wrap: getComputedStyle(document.querySelector('.tool-row')).flexWrap,
    height: getComputedStyle(document.getElementById('toolbar')).height,
  }));
  await page.setViewportSize({ width: 921, height: 700 });
  await openPage(page, { storage: SEEN });
  expect(await layout()).toEqual({ wrap: 'nowrap', height: '70px' });
  await page.setViewportSize({ width: 900, height: 700 });
  expect((await layout()).wrap).toBe('wrap');
  // Squeezed further, the wrapped row makes the toolbar taller than its fixed height.
  await page.addStyleTag({ content: '.toolbar { width: 420px !important; }' });
  expect(parseFloat((await layout()).height)).toBeGreaterThan(70);
});

test('a toolbar wider than the room sits at left 8, and a low window puts its top at 44', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  await toolbarBox(page);
  await page.addStyleTag({ content: '.toolbar { width: 1400px !important; }' });
  await page.setViewportSize({ width: 1000, height: 100 });
  await expect.poll(async () => (await toolbarBox(page)).left).toBe(8);
  expect((await toolbarBox(page)).top).toBe(44);
});

test('dragged into the bottom-right corner the toolbar stays 8 from the edges, also after a shrink', async ({ page }) => {
  await page.setViewportSize({ width: 1600, height: 900 });
  await openPage(page, { storage: SEEN });
  await toolbarBox(page);
  const handle = await page.locator('#toolbarDrag').boundingBox();
  await page.mouse.move(handle.x + 20, handle.y + 20);
  await page.mouse.down();
  await page.mouse.move(1500, 850, { steps: 4 });
  await page.mouse.move(3000, 2000, { steps: 4 });
  await page.mouse.up();
  let box = await toolbarBox(page);
  expect([box.right, box.bottom]).toEqual([8, 8]);
  await page.setViewportSize({ width: 1400, height: 800 });
  await expect.poll(async () => { box = await toolbarBox(page); return [box.right, box.bottom]; }).toEqual([8, 8]);
  // After the release, moving over the handle no longer drags it.
  const again = await page.locator('#toolbarDrag').boundingBox();
  await page.mouse.move(again.x + 5, again.y + 5);
  await page.mouse.move(again.x - 300, again.y - 300, { steps: 3 });
  expect((await toolbarBox(page)).left).toBe(box.left);
});
