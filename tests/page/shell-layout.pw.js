// The frame at the window's start size, 1180 x 760: where the status line, the canvas shell
// and the toolbar sit, their stacking and the page font.
import { test, expect, openPage } from './fixtures.js';

test('the workspace, status line, canvas shell and toolbar at 1180 x 760', async ({ page }) => {
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1' } });
  const layout = await page.evaluate(async () => {
    for (let i = 0; i < 3; i++) await new Promise(requestAnimationFrame);
    const box = (id) => {
      const r = document.getElementById(id).getBoundingClientRect();
      return [r.left, r.top, r.width, r.height];
    };
    const style = (id) => getComputedStyle(document.getElementById(id));
    return {
      workspace: box('workspace'),
      topStatus: box('topStatus'),
      canvasShell: box('canvasShell'),
      toolbar: box('toolbar'),
      drag: box('toolbarDrag'),
      capture: box('captureBtn'),
      brand: document.querySelector('.brand-text').getBoundingClientRect().width,
      z: ['topStatus', 'toolbar', 'firstRunBackdrop', 'aboutBackdrop', 'settingsBackdrop'].map((id) => style(id).zIndex),
      font: getComputedStyle(document.body).fontFamily,
      buttonFont: style('captureBtn').fontFamily,
      statusPresses: style('topStatus').pointerEvents,
      scroll: [document.documentElement.scrollHeight, document.documentElement.scrollWidth],
    };
  });
  // The drag handle is 84 wide, or as wide as its padding, border, logo, gap and whole name label need.
  const drag = Math.max(84, 2 * 7 + 2 * 1 + 38 + 7 + layout.brand);
  expect(layout).toEqual({
    workspace: [0, 0, 1180, 760],
    topStatus: [14, 10, 1152, 30],
    canvasShell: [12, 44, 1156, 704],
    toolbar: [14, 672, 1152, 70],
    drag: [23, 679, drag, 56],
    capture: [23 + drag + 7, 679, 61, 56],
    brand: layout.brand,
    z: ['3', '20', '200', '200', '200'],
    font: '"Segoe UI", Arial, sans-serif',
    buttonFont: '"Segoe UI", Arial, sans-serif',
    statusPresses: 'none',
    scroll: [760, 1180],
  });
  // Hidden parts of the tree are not displayed at all.
  for (const id of ['canvas', 'selectionStage', 'actionsMenu', 'settingsBackdrop', 'firstRunBackdrop', 'aboutBackdrop', 'textPalette', 'imageFileInput']) {
    await expect(page.locator(`#${id}`)).toBeHidden();
  }
  await expect(page.locator('#hint')).toHaveText('LumarelloCapture the screen, drag-select the area you want, mark it up, then save or upload.');
});
