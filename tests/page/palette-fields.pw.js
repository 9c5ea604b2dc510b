// The four palette fields: their first-run values, what a stored palette puts in them, and
// that every change is stored at once and shown at the next start.
import { test, expect, openPage } from './fixtures.js';

const SEEN = { lumarelloFirstRunSeen: '1' };
const FIELDS = ['#strokeColor', '#fillColor', '#alpha', '#lineWidth'];

async function fieldValues(page) {
  return Promise.all(FIELDS.map((f) => page.locator(f).inputValue()));
}

const STORED = [
  ['nothing stored', undefined, ['#ffffff', '#000000', '35', '4']],
  ['capital hex digits', '{"stroke":"#FFAA00","fill":"#0A0B0C","alpha":"20","lineWidth":"7"}', ['#ffaa00', '#0a0b0c', '20', '7']],
  ['a colour name and a three-digit colour', '{"stroke":"red","fill":"#abc"}', ['#ffffff', '#000000', '35', '4']],
  ['alpha as the number 50, a non-numeric width', '{"alpha":50,"lineWidth":"thick"}', ['#ffffff', '#000000', '50', '4']],
  ['a non-numeric alpha', '{"alpha":"half"}', ['#ffffff', '#000000', '35', '4']],
  ['JSON null', 'null', ['#ffffff', '#000000', '35', '4']],
  ['unparsable text', '{"stroke":', ['#ffffff', '#000000', '35', '4']],
];

for (const [name, stored, expected] of STORED) {
  test(`palette fields with ${name}`, async ({ page }) => {
    const storage = stored === undefined ? SEEN : { ...SEEN, lumarelloPaletteConfig: stored };
    await openPage(page, { storage });
    expect(await fieldValues(page)).toEqual(expected);
  });
}

test('the fields carry their captions, titles and limits', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  const fields = await page.evaluate(() => ['strokeColor', 'fillColor', 'alpha', 'lineWidth'].map((id) => {
    const input = document.getElementById(id);
    const label = input.closest('label');
    return [label.className, label.title, getComputedStyle(label.firstElementChild, '::after').content,
      input.type, input.min, input.max];
  }));
  expect(fields).toEqual([
    ['swatch-control', 'Line / text / arrow color', 'none', 'color', '', ''],
    ['swatch-control', 'Fill color', 'none', 'color', '', ''],
    ['slider-control', 'Fill transparency', '" Fill"', 'range', '0', '100'],
    ['mini-number', 'Line width', 'none', 'number', '1', '30'],
  ]);
  const fonts = await page.locator('#floatFontFamily option').allTextContents();
  expect(fonts).toEqual(['Segoe UI', 'Arial', 'Verdana', 'Tahoma', 'Times New Roman', 'Courier New', 'Impact', 'Georgia', 'Trebuchet MS', 'Consolas']);
  await expect(page.locator('#floatFontSize')).toHaveValue('28');
  await expect(page.locator('#textPalette')).toBeHidden();
});

test('a change of any field is stored at once and shown at the next start', async ({ page }) => {
  await openPage(page, { storage: SEEN });
  const stored = () => page.evaluate(() => localStorage.getItem('lumarelloPaletteConfig'));
  await page.locator('#fillColor').fill('#12ab34');
  expect(await stored()).toBe('{"stroke":"#ffffff","fill":"#12ab34","alpha":"35","lineWidth":"4"}');
  await page.locator('#alpha').fill('80');
  await page.locator('#lineWidth').fill('12');
  await page.locator('#strokeColor').fill('#00ccff');
  expect(await stored()).toBe('{"stroke":"#00ccff","fill":"#12ab34","alpha":"80","lineWidth":"12"}');
  // An emptied line width is stored as the default.
  await page.locator('#lineWidth').fill('');
  expect(JSON.parse(await stored()).lineWidth).toBe('4');
  await page.locator('#lineWidth').fill('12');
  await page.reload();
  await expect(page.locator('#workspace')).toBeVisible();
  expect(await fieldValues(page)).toEqual(['#00ccff', '#12ab34', '80', '12']);
});
