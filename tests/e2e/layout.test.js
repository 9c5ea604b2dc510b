// The page's frame in the real engine at the window's start size, and a screenshot of it kept as
// a test artefact.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { startSession, makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { decodePng } from './lib/png.js';
import { desktop } from './lib/desktop.js';
import { waitForStatus } from './lib/road.js';

const ARTEFACTS = process.env.LUMARELLO_TEST_ARTEFACTS
  || resolve(dirname(fileURLToPath(import.meta.url)), '../../build/test-artefacts');

let session;
// Wide enough for the toolbar's widest rule.
before(async () => { session = await startSession({ width: 1700, height: 900 }); });
after(async () => { await session?.stop(); });

// Where the frame's boxes belong in a viewport of W x H, as [left, top, width, height]; `brand` is
// the width of the name label's block, which the drag handle makes room for.
function expectedFrame(W, H, brand) {
  const narrow = W <= 1300;
  const w = narrow ? W - 28 : Math.max(760, Math.min(840, 0.58 * W));
  const h = 70;
  let left = Math.max(8, (W - w) / 2);
  let top = Math.max(44, H - h - 18);
  left = Math.max(8, Math.min(left, Math.max(8, W - w - 8)));
  top = Math.max(44, Math.min(top, Math.max(44, H - h - 8)));
  const drag = [left + 1 + 8, top + 1 + 6, Math.max(narrow ? 84 : 96, 2 * 7 + 2 * 1 + 38 + 7 + brand), 56];
  return {
    workspace: [0, 0, W, H],
    topStatus: [14, 10, W - 28, 30],
    canvasShell: [12, 44, W - 24, H - 56],
    toolbar: [left, top, w, h],
    toolbarDrag: drag,
    captureBtn: [drag[0] + drag[2] + 7, drag[1], 61, 56],
    miniStatusShown: !narrow,
  };
}

test('at 1180 x 760 the workspace, status line and toolbar sit where the frame puts them; a screenshot is kept', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    await hands.locate();
    // The first-run panel would dim the screenshot.
    await hands.click('#firstRunSkipBtn');
    await waitForStatus(app, 'Local mode');
    const [W, H] = await app.page.exec('return [innerWidth, innerHeight]');
    assert.deepEqual([W, H], [1180, 760]);
    const brand = await app.page.exec("return document.querySelector('.brand-text').getBoundingClientRect().width");
    const want = expectedFrame(W, H, brand);
    const read = () => app.page.exec(`
      const box = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return [r.left, r.top, r.width, r.height]; };
      const out = {};
      for (const id of ['workspace', 'topStatus', 'canvasShell', 'toolbar', 'toolbarDrag', 'captureBtn']) out[id] = box(id);
      out.miniStatusShown = getComputedStyle(document.getElementById('miniStatus')).display !== 'none';
      return out;`);
    // The toolbar is placed one animation frame after start and clamped one frame later.
    await waitFor(async () => JSON.stringify((await read()).toolbar) === JSON.stringify(want.toolbar), { what: 'the placed toolbar' });
    assert.deepEqual(await read(), want);

    // The screenshot may lag the page by a frame or two (the panel just closed): the dot of the
    // status line, #42dcff, must show where the page has it.
    const dot = await app.page.rect('.vx-dot');
    const [dotX, dotY] = [Math.round(dot.x + dot.width / 2), Math.round(dot.y + dot.height / 2)];
    mkdirSync(ARTEFACTS, { recursive: true });
    await waitFor(async () => {
      // The window as the X server shows it, which is what the user sees.
      const shot = execFileSync('import', ['-window', app.windowId(), 'PNG32:-'], { env: session.env, maxBuffer: 64 << 20 });
      writeFileSync(join(ARTEFACTS, 'layout-1180x760.png'), shot);
      const picture = decodePng(shot);
      assert.deepEqual([picture.width, picture.height], [W, H]);
      const i = (dotY * picture.width + dotX) * 4;
      const colour = picture.rgba.subarray(i, i + 3);
      return [0x42, 0xdc, 0xff].every((v, k) => Math.abs(colour[k] - v) <= 8);
    }, { what: 'the status dot in the screenshot' });
  } finally {
    await app.stop();
    home.remove();
  }
});

// The Part's first font, falling back as the page says, and the UI fonts Linux desktops use.
const DESKTOP_FONTS = ['Cantarell', 'Noto Sans', 'DejaVu Sans'];

test('the toolbar\'s name label is whole in the page\'s font and in the desktops\' UI fonts at every toolbar width', async () => {
  const families = execFileSync('fc-list', [':', 'family'], { encoding: 'utf8' }).split('\n').flatMap((l) => l.split(','));
  for (const font of DESKTOP_FONTS) assert.ok(families.includes(font), `the font ${font} is installed (tools/install-deps)`);
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Local mode');
    const id = await waitFor(() => app.windowId(), { what: 'the main window' });
    // Both sides of each width rule: wide (840 and 58 %), the 760 floor, narrow, and wrapping.
    for (const width of [1600, 1366, 1301, 1300, 921, 920, 900]) {
      session.x('xdotool', ['windowsize', '--sync', id, String(width), '760']);
      await waitFor(async () => (await app.page.exec('return innerWidth')) === width, { what: `the window ${width} wide` });
      for (const font of ['', ...DESKTOP_FONTS]) {
        const seen = await app.page.exec(`
          document.body.style.fontFamily = ${JSON.stringify(font ? `"${font}"` : '')};
          const label = document.querySelector('.brand-text b');
          const toolbar = document.getElementById('toolbar');
          return { text: label.textContent, family: getComputedStyle(label).fontFamily,
                   label: [label.scrollWidth, label.clientWidth], toolbar: [toolbar.scrollWidth, toolbar.clientWidth] };`);
        const what = `${font || 'the page font'} at ${width}: ${JSON.stringify(seen)}`;
        assert.equal(seen.text, 'Lumarello');
        if (font) assert.equal(seen.family.replaceAll('"', ''), font, what);
        assert.ok(seen.label[0] > 0 && seen.label[0] <= seen.label[1], `the label is whole: ${what}`);
        assert.ok(seen.toolbar[0] <= seen.toolbar[1], `nothing sticks out of the toolbar: ${what}`);
      }
    }
  } finally {
    await app.stop();
    home.remove();
  }
});
