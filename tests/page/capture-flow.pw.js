// The capture flow against the fake host: triggers, window operations, the selection stage and
// the crop that becomes the base image.
import { test, expect as baseExpect, openPage } from './fixtures.js';
import { openSourcePage, pngDataUrl } from './capture-support.js';

// Decoding and painting full screenshots is slow on a busy machine; be patient with it.
const expect = baseExpect.configure({ timeout: 20000 });

// The stage is the viewport; the screenshot is twice its size, so one stage pixel is two
// screenshot pixels.
const VIEW = { width: 640, height: 400 };
const SHOT_W = 1280;
const SHOT_H = 800;
const WINDOW_CMDS = ['plugin:window|hide', 'plugin:window|show', 'plugin:window|maximize',
  'plugin:window|set_focus', 'capture_primary_screen', 'capture_primary_screen_pixels'];

// The colour of screenshot pixel (x, y): every pixel tells where it came from.
const shotPixel = (x, y) => [x & 255, y & 255, ((x >> 8) * 16 + (y >> 8) * 3) & 255, 255];

const SHOT_URL = pngDataUrl(SHOT_W, SHOT_H, shotPixel);

async function serveScreenshot(page) {
  await page.evaluate((url) => {
    window.__fakeHost.responders.capture_primary_screen = async () => url;
  }, SHOT_URL);
}

// The host's other road, where the program's page process hands the page bytes: the screenshot's
// own pixels, named in the reply and taken as a Uint8ClampedArray, as the page process gives them.
async function servePixels(page) {
  await page.evaluate((pixelSource) => {
    const shotPixel = new Function(`return ${pixelSource}`)();
    const [w, h] = [1280, 800];
    const handed = new Map();
    window.__lumarelloTakeBytes = async (id) => {
      if (!handed.has(id)) throw 'Invalid message: those bytes did not arrive';
      const bytes = handed.get(id);
      handed.delete(id);
      return bytes;
    };
    window.__fakeHost.responders.capture_primary_screen_pixels = async () => {
      const pixels = new Uint8ClampedArray(w * h * 4);
      for (let y = 0; y < h; y++) for (let x = 0; x < w; x++) pixels.set(shotPixel(x, y), (y * w + x) * 4);
      const id = String(handed.size + 1);
      handed.set(id, pixels);
      return { width: w, height: h, pixels: { __lumarelloBytes: id } };
    };
  }, shotPixel.toString());
}

const ROADS = [
  { name: 'a PNG data URL', serve: serveScreenshot, command: 'capture_primary_screen' },
  { name: 'its own pixels', serve: servePixels, command: 'capture_primary_screen_pixels' },
];

async function recordStatuses(page) {
  await page.evaluate(() => {
    window.__statuses = [];
    const status = document.getElementById('status');
    new MutationObserver(() => window.__statuses.push(status.textContent))
      .observe(status, { childList: true, characterData: true, subtree: true });
  });
}

const statuses = (page) => page.evaluate(() => window.__statuses);
const windowCalls = (page) => page.evaluate((cmds) =>
  window.__fakeHost.calls.map((c) => c.cmd).filter((c) => cmds.includes(c)), WINDOW_CMDS);
const stage = (page) => page.locator('#selectionStage');
// Whether the status line and the canvas shell under the stage are painted.
const underStage = (page) => page.evaluate(() =>
  ['topStatus', 'canvasShell'].map((id) => getComputedStyle(document.getElementById(id)).visibility));
const status = (page) => page.locator('#status');

async function openStage(page, serve = serveScreenshot) {
  await serve(page);
  await recordStatuses(page);
  await page.click('#captureBtn');
  await expect(status(page)).toHaveText('Select area');
  await expect(stage(page)).toBeVisible();
}

// The stage paints a changed selection with the next frame.
const nextFrame = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => resolve())));

// How the editor canvas compares with the screenshot from pixel (ox, oy) on: its size, whether
// it is hidden, and how many of its pixels differ.
const editorShows = (page, ox, oy) => page.evaluate(([pixelSource, ox, oy]) => {
  const shotPixel = new Function(`return ${pixelSource}`)();
  const c = document.getElementById('canvas');
  const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let wrong = 0;
  for (let y = 0; y < c.height; y++) {
    for (let x = 0; x < c.width; x++) {
      const i = (y * c.width + x) * 4;
      if (shotPixel(x + ox, y + oy).some((v, k) => data[i + k] !== v)) wrong++;
    }
  }
  return { w: c.width, h: c.height, wrong, hidden: c.hidden };
}, [shotPixel.toString(), ox, oy]);

async function drag(page, from, to, { release = true } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  await page.mouse.move((from.x + to.x) / 2, (from.y + to.y) / 2);
  await page.mouse.move(to.x, to.y);
  if (release) await page.mouse.up();
}

test.describe.configure({ timeout: 90000 });

test.beforeEach(async ({ page }) => {
  await page.setViewportSize(VIEW);
  await openPage(page, { storage: { lumarelloFirstRunSeen: '1' } });
});

for (const road of ROADS) test(`the Capture button runs the flow and a drag crops the screenshot one to one, given ${road.name}`, async ({ page }) => {
  await openStage(page, road.serve);
  expect(await windowCalls(page)).toEqual(['plugin:window|hide', road.command,
    'plugin:window|show', 'plugin:window|maximize', 'plugin:window|set_focus']);
  expect(await page.evaluate((cmd) => window.__fakeHost.callsOf(cmd)[0].args, road.command)).toEqual({});
  await expect(page.locator('#toolbar')).toBeHidden();
  const size = await page.evaluate(() => {
    const c = document.getElementById('selectionCanvas');
    return [c.width, c.height, innerWidth, innerHeight];
  });
  expect(size.slice(0, 2)).toEqual(size.slice(2));
  expect(await underStage(page)).toEqual(['hidden', 'hidden']);

  // Dragged from bottom right to top left: stage (100, 100)-(200, 150) is screenshot (200, 200) 200 x 100.
  await drag(page, { x: 200, y: 150 }, { x: 100, y: 100 });
  await expect(status(page)).toHaveText('200 x 100');
  expect(await statuses(page)).toEqual(['Preparing capture...', 'Select area', '200 x 100']);
  await expect(stage(page)).toBeHidden();
  await expect(page.locator('#toolbar')).toBeVisible();
  await expect(page.locator('#hint')).toBeHidden();
  expect(await underStage(page)).toEqual(['visible', 'visible']);

  expect(await editorShows(page, 200, 200)).toEqual({ w: 200, h: 100, wrong: 0, hidden: false });
});

test('the editor first shows the crop straight from the screenshot, then copies it out and lets the screenshot go; every repaint is the same crop', async ({ page }) => {
  // The page's own modules, so the test can see what the editor holds.
  await openSourcePage(page);
  await openStage(page, servePixels);
  // What the editor holds in the task of the crop itself, before any frame.
  await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    const status = document.getElementById('status');
    new MutationObserver((_, observer) => {
      if (!/^\d+ x \d+$/.test(status.textContent)) return;
      observer.disconnect();
      window.__atCrop = { base: editor.baseImage, size: [editor.baseImage.width, editor.baseImage.height],
        origin: { ...editor.baseOrigin } };
    }).observe(status, { childList: true, characterData: true, subtree: true });
  });
  // Stage (320, 250)-(640, 400) is screenshot (640, 500) 640 x 300, out to its right and bottom edges.
  await drag(page, { x: 320, y: 250 }, { x: 660, y: 420 });
  await expect(status(page)).toHaveText('640 x 300');
  expect(await page.evaluate(() => ({ size: window.__atCrop.size, origin: window.__atCrop.origin })))
    .toEqual({ size: [SHOT_W, SHOT_H], origin: { x: 640, y: 500 } });
  expect(await editorShows(page, 640, 500)).toEqual({ w: 640, h: 300, wrong: 0, hidden: false });

  await page.waitForFunction(async () => {
    const { editor } = await import('/src/editor/state.js');
    return editor.baseImage !== window.__atCrop.base;
  });
  expect(await page.evaluate(async () => {
    const { editor } = await import('/src/editor/state.js');
    return { own: [editor.baseImage.width, editor.baseImage.height], origin: editor.baseOrigin,
      screenshot: [window.__atCrop.base.width, window.__atCrop.base.height] };
  })).toEqual({ own: [640, 300], origin: { x: 0, y: 0 }, screenshot: [0, 0] });

  // A mark and its removal repaint the canvas from the copy.
  await page.click('[data-tool="rect"]');
  const box = await page.locator('#canvas').boundingBox();
  await drag(page, { x: box.x + 20, y: box.y + 20 }, { x: box.x + 80, y: box.y + 80 });
  expect((await editorShows(page, 640, 500)).wrong).toBeGreaterThan(0);
  // The new mark is selected: undo removes it.
  await page.click('#undoBtn');
  await expect(status(page)).toHaveText('Selected object removed');
  expect(await editorShows(page, 640, 500)).toEqual({ w: 640, h: 300, wrong: 0, hidden: false });
});

test('the stage dims the picture outside the selection and labels it with the crop size', async ({ page }) => {
  await openStage(page);
  await drag(page, { x: 200, y: 100 }, { x: 300, y: 200 }, { release: false });
  await nextFrame(page);
  const px = await page.evaluate(() => {
    const ctx = document.getElementById('selectionCanvas').getContext('2d');
    const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data);
    return { outside: at(150, 50), inside: at(250, 150) };
  });
  const near = (got, want) => expect(Math.abs(got - want)).toBeLessThan(4);
  // Outside: screenshot (300, 100) under the 0.32 black dimming.
  const [r0, g0] = shotPixel(300, 100);
  near(px.outside[0], r0 * 0.68);
  near(px.outside[1], g0 * 0.68);
  // Inside: screenshot (500, 300) undimmed, under the light tint only.
  const [r1, g1] = shotPixel(500, 300);
  near(px.inside[0], r1 * 0.88 + 69 * 0.12);
  near(px.inside[1], g1 * 0.88 + 220 * 0.12);
  await page.mouse.up();
  await expect(status(page)).toHaveText('200 x 200');
});

test('a drag painted move by move leaves the stage as one whole repaint of its last selection paints it', async ({ page }) => {
  await openStage(page);
  const stagePixels = () => page.evaluate(() => {
    const c = document.getElementById('selectionCanvas');
    return Array.from(c.getContext('2d').getImageData(0, 0, c.width, c.height).data).join();
  });
  // Grows, shrinks back past its own label, crosses its start point and ends small near an
  // edge, so every earlier frame and label must have been painted over.
  await page.mouse.move(300, 200);
  await page.mouse.down();
  for (const [x, y] of [[600, 380], [620, 390], [320, 215], [120, 40], [5, 390], [290, 185], [330, 230]]) {
    await page.mouse.move(x, y);
    await nextFrame(page);
  }
  const moved = await stagePixels();
  await page.evaluate(() => window.dispatchEvent(new Event('resize')));
  expect(await stagePixels() === moved).toBe(true);
  await page.mouse.up();
  await expect(status(page)).toHaveText('60 x 60');
});

test('a click crops nothing and the stage waits for a new drag', async ({ page }) => {
  await openStage(page);
  await page.mouse.click(300, 300);
  await expect(status(page)).toHaveText('Selection too small');
  await expect(stage(page)).toBeVisible();
  // Seven screenshot pixels are too few, eight are enough (two per stage pixel).
  await drag(page, { x: 300, y: 300 }, { x: 303.5, y: 340 });
  await expect(status(page)).toHaveText('Selection too small');
  await drag(page, { x: 300, y: 300 }, { x: 304, y: 304 });
  await expect(status(page)).toHaveText('8 x 8');
});

test('Escape during a drag cancels, and the later release crops nothing', async ({ page }) => {
  await openStage(page);
  await drag(page, { x: 100, y: 100 }, { x: 300, y: 300 }, { release: false });
  await page.keyboard.press('Escape');
  await expect(status(page)).toHaveText('Capture canceled');
  await expect(stage(page)).toBeHidden();
  expect(await underStage(page)).toEqual(['visible', 'visible']);
  await page.mouse.up();
  await expect(page.locator('#canvas')).toBeHidden();
  await expect(status(page)).toHaveText('Capture canceled');
});

test('a drag that the engine cancels or whose capture is lost ends as Escape does', async ({ page }) => {
  const cancelledTouch = async () => {
    // a real touch pointer, cancelled by the engine as when the system takes the touch away
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: 100, y: 100 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: 300, y: 300 }] });
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchCancel', touchPoints: [] });
    await cdp.detach();
  };
  const lostCapture = async () => {
    await drag(page, { x: 100, y: 100 }, { x: 300, y: 300 }, { release: false });
    await page.evaluate(() => document.getElementById('selectionCanvas').releasePointerCapture(window.__pressedPointer));
  };
  for (const [how, end] of [['pointercancel', cancelledTouch], ['lostpointercapture', lostCapture]]) {
    await openStage(page);
    await page.evaluate((type) => {
      const canvas = document.getElementById('selectionCanvas');
      canvas.addEventListener('pointerdown', (e) => { window.__pressedPointer = e.pointerId; });
      window.__ended = 0;
      canvas.addEventListener(type, () => { window.__ended += 1; });
    }, how);
    await end();
    // the engine hands a lost capture over with the next pointer event
    await page.mouse.move(350, 320);
    expect(await page.evaluate(() => window.__ended), how).toBeGreaterThan(0);
    await expect(status(page), how).toHaveText('Capture canceled');
    await expect(stage(page), how).toBeHidden();
    // a release afterwards crops nothing
    await page.mouse.up();
    await expect(page.locator('#canvas'), how).toBeHidden();
    await expect(status(page), how).toHaveText('Capture canceled');
  }
});

test('a resize while the stage shows refits the picture and keeps the selection', async ({ page }) => {
  await openStage(page);
  await drag(page, { x: 100, y: 250 }, { x: 150, y: 300 }, { release: false });
  await page.setViewportSize({ width: 320, height: 400 });
  await expect.poll(() => page.evaluate(() => document.getElementById('selectionCanvas').width)).toBe(320);
  // Refitted at a quarter: the picture is 320 x 200 from stage y 100.
  await page.mouse.move(200, 300);
  await page.mouse.up();
  await expect(status(page)).toHaveText('400 x 200');
});

test('the start-select event and the PrintScreen key start captures; triggers during one are ignored', async ({ page }) => {
  await serveScreenshot(page);
  await recordStatuses(page);
  await page.evaluate(() => {
    window.__fakeHost.emit('lumarello-start-select', null);
    window.__fakeHost.emit('lumarello-start-select', null);
    document.getElementById('captureBtn').click();
  });
  await expect(status(page)).toHaveText('Select area');
  expect((await windowCalls(page)).filter((c) => c === 'plugin:window|hide')).toHaveLength(1);
  expect(await statuses(page)).toEqual(['Preparing capture...', 'Select area']);

  // With the stage shown and a selection dragged, PrintScreen opens a fresh stage.
  await drag(page, { x: 100, y: 100 }, { x: 102, y: 102 });
  await expect(status(page)).toHaveText('Selection too small');
  await page.keyboard.press('PrintScreen');
  await expect(status(page)).toHaveText('Select area');
  expect((await windowCalls(page)).filter((c) => c === 'plugin:window|hide')).toHaveLength(2);
  const dimmed = await page.evaluate(() =>
    Array.from(document.getElementById('selectionCanvas').getContext('2d').getImageData(101, 101, 1, 1).data));
  // Screenshot (202, 202): without a selection it is dimmed like everything else.
  expect(Math.abs(dimmed[0] - shotPixel(202, 202)[0] * 0.68)).toBeLessThan(4);
});

test('the capture waits for the window to be off the screen, and the window comes back showing the stage', async ({ page }) => {
  await serveScreenshot(page);
  await recordStatuses(page);
  // The host answers the hide once the window is off the screen; until then nothing is captured.
  await page.evaluate(() => {
    window.__hideAnswered = new Promise((resolve) => { window.__answerHide = resolve; });
    window.__fakeHost.responders['plugin:window|hide'] = async () => { await window.__hideAnswered; return null; };
    window.__fakeHost.responders['plugin:window|show'] = async () => {
      const stage = document.getElementById('selectionStage');
      window.__atShow = { stageShown: !stage.hidden, status: document.getElementById('status').textContent };
      return null;
    };
  });
  await page.click('#captureBtn');
  await expect.poll(() => windowCalls(page)).toEqual(['plugin:window|hide']);
  await page.waitForTimeout(600);
  expect(await windowCalls(page)).toEqual(['plugin:window|hide']);
  await page.evaluate(() => window.__answerHide());
  await expect.poll(() => windowCalls(page)).toContain('plugin:window|set_focus');
  // The stage was ready before the window was shown: its first frame is the stage.
  expect(await page.evaluate(() => window.__atShow)).toEqual({ stageShown: true, status: 'Select area' });
  await expect(status(page)).toHaveText('Select area');
  expect(await statuses(page)).toEqual(['Preparing capture...', 'Select area']);
});

test('while the desktop holds its answer (asking its user) the window stays hidden and the status says what it waits for; Allow and Deny then end as usual', async ({ page }) => {
  await page.clock.install();
  await page.reload();
  await page.waitForFunction(() => document.getElementById('app')?.childElementCount > 0);
  await page.clock.pauseAt(Date.now() + 1000);
  await page.evaluate(() => {
    window.__answers = [];
    window.__fakeHost.responders.capture_primary_screen = () => new Promise((resolve, reject) => window.__answers.push({ resolve, reject }));
  });
  const refused = 'Failed to capture screen: the desktop refused the screenshot request';
  await recordStatuses(page);
  for (const [answer, value, outcome] of [
    ['resolve', SHOT_URL, 'Select area'],
    ['reject', refused, `Capture failed: ${refused}`],
  ]) {
    await page.evaluate(() => { window.__fakeHost.calls.length = 0; window.__statuses.length = 0; });
    await page.keyboard.press('PrintScreen');
    // The clock runs until the capture is asked for (after any wait of the hide), in steps that
    // end where such a wait does.
    await expect.poll(async () => {
      const calls = await windowCalls(page);
      if (!calls.includes('capture_primary_screen')) await page.clock.runFor(50);
      return calls;
    }, { intervals: [20] }).toEqual(['plugin:window|hide', 'capture_primary_screen']);
    await page.clock.runFor(1499);
    await expect(status(page)).toHaveText('Preparing capture...');
    await page.clock.runFor(1);
    await expect(status(page)).toHaveText('Waiting for the desktop to answer the screenshot request...');
    // The user takes a while over the desktop's dialog; the window stays away all along.
    await page.clock.runFor(20000);
    expect(await windowCalls(page)).toEqual(['plugin:window|hide', 'capture_primary_screen']);
    await page.evaluate(([how, v]) => window.__answers.shift()[how](v), [answer, value]);
    await page.clock.runFor(150);
    await expect(status(page)).toHaveText(outcome);
    expect((await windowCalls(page)).slice(2, 3)).toEqual(['plugin:window|show']);
    expect(await statuses(page)).toEqual(['Preparing capture...', 'Waiting for the desktop to answer the screenshot request...', outcome]);
  }
});

test('without the start-select subscription a warning is written and the button still captures', async ({ page }) => {
  const warnings = [];
  page.on('console', (m) => { if (m.type() === 'warning') warnings.push(m.text()); });
  await page.addInitScript(() => {
    const host = window.__fakeHost;
    host.responders['plugin:event|listen'] = async (args) => {
      if (args.event === 'lumarello-start-select') throw 'event plugin refused';
      return host.defaults['plugin:event|listen'](args);
    };
  });
  await page.reload();
  await page.waitForFunction(() => document.getElementById('app')?.childElementCount > 0);
  await expect.poll(() => warnings.join('\n')).toContain('Lumarello tray/PrintScreen listener unavailable:');
  expect(warnings.join('\n')).toContain('event plugin refused');
  expect(await page.evaluate(() => window.__fakeHost.subscribers('lumarello-start-select'))).toEqual([]);
  await serveScreenshot(page);
  await page.click('#captureBtn');
  await expect(status(page)).toHaveText('Select area');
});

const FAILURES = [
  {
    name: 'a failed hide stops before any capture',
    fail: { 'plugin:window|hide': 'window unavailable' },
    status: 'Capture failed: Error: Window hide failed. window unavailable',
    calls: ['plugin:window|hide'],
  },
  {
    name: 'a rejected capture shows and focuses the window again',
    fail: { capture_primary_screen: 'Failed to capture screen: no display' },
    status: 'Capture failed: Failed to capture screen: no display',
    calls: ['plugin:window|hide', 'capture_primary_screen', 'plugin:window|show', 'plugin:window|set_focus'],
  },
  {
    name: 'a failed show is tried once more with the focus',
    fail: { 'plugin:window|show': 'show refused' },
    status: 'Capture failed: show refused',
    calls: ['plugin:window|hide', 'capture_primary_screen', 'plugin:window|show', 'plugin:window|show',
      'plugin:window|set_focus'],
  },
  {
    name: 'a failed focus is tried once more after a show',
    fail: { 'plugin:window|set_focus': 'focus refused' },
    status: 'Capture failed: focus refused',
    calls: ['plugin:window|hide', 'capture_primary_screen', 'plugin:window|show', 'plugin:window|maximize',
      'plugin:window|set_focus', 'plugin:window|show', 'plugin:window|set_focus'],
  },
];

for (const c of FAILURES) {
  test(`capture failure: ${c.name}`, async ({ page }) => {
    await serveScreenshot(page);
    await page.evaluate((fail) => {
      for (const [cmd, error] of Object.entries(fail)) {
        window.__fakeHost.responders[cmd] = async () => { throw error; };
      }
    }, c.fail);
    await page.click('#captureBtn');
    await expect(status(page)).toHaveText(c.status);
    expect(await windowCalls(page)).toEqual(c.calls);
    await expect(stage(page)).toBeHidden();
    await expect(page.locator('#toolbar')).toBeVisible();
    // The guard is released: the next capture runs.
    await page.evaluate(() => {
      for (const k of Object.keys(window.__fakeHost.responders)) delete window.__fakeHost.responders[k];
    });
    await serveScreenshot(page);
    await page.click('#captureBtn');
    await expect(status(page)).toHaveText('Select area');
  });
}

test('a failed maximize is ignored and a picture that cannot decode is reported', async ({ page }) => {
  await page.evaluate(() => {
    window.__fakeHost.responders['plugin:window|maximize'] = async () => { throw 'no maximize'; };
    window.__fakeHost.responders.capture_primary_screen = async () => 'data:image/png;base64,AAAA';
  });
  await page.click('#captureBtn');
  await expect(status(page)).toHaveText('Capture failed: screenshot image could not load');
  await expect(stage(page)).toBeHidden();
  await serveScreenshot(page);
  await page.click('#captureBtn');
  await expect(status(page)).toHaveText('Select area');
});

test('pixels that do not fill the picture they name are reported as a picture that cannot load', async ({ page }) => {
  await page.evaluate(() => {
    window.__lumarelloTakeBytes = async () => new Uint8ClampedArray(16);
    window.__fakeHost.responders.capture_primary_screen_pixels = async () =>
      ({ width: 1280, height: 800, pixels: { __lumarelloBytes: '1' } });
  });
  await page.click('#captureBtn');
  await expect(status(page)).toHaveText('Capture failed: screenshot image could not load');
  await expect(stage(page)).toBeHidden();
  await expect(page.locator('#toolbar')).toBeVisible();
});

test('a new crop replaces the base image and drops every mark', async ({ page }) => {
  await openStage(page);
  await drag(page, { x: 100, y: 100 }, { x: 200, y: 200 });
  await expect(status(page)).toHaveText('200 x 200');
  const pixels = () => page.evaluate(() =>
    Array.from(document.getElementById('canvas').getContext('2d').getImageData(0, 0, 200, 200).data).join());
  const before = await pixels();
  // A box drawn with the box tool is appended and selected.
  await page.click('[data-tool="rect"]');
  const box = await page.locator('#canvas').boundingBox();
  await drag(page, { x: box.x + 20, y: box.y + 20 }, { x: box.x + 80, y: box.y + 80 });
  expect(await pixels()).not.toEqual(before);
  await page.click('#captureBtn');
  await expect(status(page)).toHaveText('Select area');
  await drag(page, { x: 100, y: 100 }, { x: 200, y: 200 });
  await expect(status(page)).toHaveText('200 x 200');
  expect(await pixels()).toEqual(before);
  // Nothing left to undo: the marks went with the old base.
  await page.click('#undoBtn');
  await expect(status(page)).toHaveText('Nothing to undo');
});

test('starting a capture closes an open panel, so the first drag and every later one crop', async ({ page }) => {
  for (const panel of ['firstRunBackdrop', 'aboutBackdrop', 'settingsBackdrop']) {
    await page.evaluate((id) => { document.getElementById(id).hidden = false; }, panel);
    await serveScreenshot(page);
    await page.keyboard.press('PrintScreen');
    await expect(status(page), panel).toHaveText('Select area');
    await expect(page.locator(`#${panel}`), panel).toBeHidden();
    await drag(page, { x: 200, y: 150 }, { x: 300, y: 250 });
    await expect(status(page), panel).toHaveText('200 x 200');
  }
  // A press whose release the engine hands to another element still ends the drag and crops.
  await openStage(page);
  await page.evaluate(() => {
    const canvas = document.getElementById('selectionCanvas');
    const at = (type, target, x, y) => target.dispatchEvent(new PointerEvent(type, {
      clientX: x, clientY: y, pointerId: 1, pointerType: 'mouse', isPrimary: true, bubbles: true }));
    at('pointerdown', canvas, 100, 100);
    at('pointermove', canvas, 150, 160);
    at('pointerup', document.getElementById('firstRunBackdrop'), 150, 160);
  });
  await expect(status(page)).toHaveText('100 x 120');
});
