// The capture road in the real program: PrintScreen on a known screen picture, the stage, and a
// drag that becomes the editor's base image pixel for pixel.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { makeHome, waitFor } from './lib/x11.js';
import { startApp } from './lib/app.js';
import { clientOrigin, desktop, windowState } from './lib/desktop.js';
import { knownColour, knownScreenSession } from './lib/screen.js';
import { waitForStatus, stageGeometry, dragCrop, readCanvas, assertStageShows } from './lib/road.js';

const SCREEN = { width: 1280, height: 900 };
let session;
before(async () => { session = await knownScreenSession(SCREEN); });
after(async () => { await session?.stop(); });

test('PrintScreen hides the window, the maximized stage shows the screen, a drag crops it one to one', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    const before = await hands.locate();
    await hands.click('#firstRunSkipBtn');
    await waitForStatus(app, 'Local mode');

    hands.key('Print');
    await waitFor(() => !app.isVisible(), { interval: 20, what: 'the window to hide' });
    await waitForStatus(app, 'Select area');
    assert.match(windowState(session, app.windowId()), /_NET_WM_STATE_MAXIMIZED_VERT.*_NET_WM_STATE_MAXIMIZED_HORZ|_NET_WM_STATE_MAXIMIZED_HORZ.*_NET_WM_STATE_MAXIMIZED_VERT/);
    const shown = await hands.locate();
    const { cw, ch, fit } = await stageGeometry(app, SCREEN.width, SCREEN.height);
    assert.deepEqual([cw, ch], [shown.width, shown.height], 'the stage canvas is the window inside');
    assert.deepEqual(await app.page.exec("return document.getElementById('toolbar').hidden"), true);

    // The stage shows the whole screen picture, dimmed: block centres at the corners and the middle.
    const stage = await readCanvas(app.page, 'selectionCanvas');
    assertStageShows(stage, fit, [[20, 20], [1260, 20], [20, 860], [1260, 860], [660, 460]], knownColour);

    // A region the window covered before the capture, so the crop shows the window was gone.
    const crop = await dragCrop(app, hands, fit, [180, 150], [795, 560]);
    assert.ok(crop.x >= before.x && crop.y >= before.y && crop.x + crop.w <= before.x + before.width && crop.y + crop.h <= before.y + before.height,
      `the crop ${JSON.stringify(crop)} lies where the window was (${JSON.stringify(before)})`);
    assert.ok(crop.w > 500 && crop.h > 350, JSON.stringify(crop));
    assert.equal(await app.page.exec("return document.getElementById('selectionStage').hidden"), true);

    const base = await readCanvas(app.page, 'canvas');
    assert.deepEqual([base.width, base.height], [crop.w, crop.h]);
    let mismatches = 0;
    let first = null;
    for (let y = 0; y < crop.h; y++) {
      for (let x = 0; x < crop.w; x++) {
        const i = (y * crop.w + x) * 4;
        const want = [...knownColour(crop.x + x, crop.y + y), 255];
        if (want.some((v, k) => base.data[i + k] !== v)) {
          mismatches += 1;
          first ??= `${x},${y}: ${Array.from(base.data.subarray(i, i + 4))} for ${want}`;
        }
      }
    }
    assert.equal(mismatches, 0, `base pixels differ from the screen, first at ${first}`);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('a capture made with the Welcome panel open crops on the first drag and on every later one', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    await hands.locate();
    assert.equal(await app.page.exec("return document.getElementById('firstRunBackdrop').hidden"), false, 'the Welcome panel is open');

    hands.key('Print');
    await waitForStatus(app, 'Select area');
    // The capture closed the panel; it was not answered, so it is not recorded as seen.
    assert.equal(await app.page.exec("return document.getElementById('firstRunBackdrop').hidden"), true);
    assert.equal(await app.page.exec("return localStorage.getItem('lumarelloFirstRunSeen')"), null);
    await hands.locate();
    let { fit } = await stageGeometry(app, SCREEN.width, SCREEN.height);
    // A drag that starts where the panel stood, then others; each crops, also after Escape and a
    // new capture.
    const first = await dragCrop(app, hands, fit, [560, 380], [760, 520]);
    assert.ok(first.w > 150 && first.h > 100, JSON.stringify(first));
    for (const [from, to] of [[[100, 100], [300, 260]], [[900, 600], [1200, 820]]]) {
      hands.key('Print');
      await waitForStatus(app, 'Select area');
      await hands.locate();
      ({ fit } = await stageGeometry(app, SCREEN.width, SCREEN.height));
      const crop = await dragCrop(app, hands, fit, from, to);
      assert.ok(crop.w > 150 && crop.h > 100, JSON.stringify(crop));
    }
    hands.key('Print');
    await waitForStatus(app, 'Select area');
    await hands.locate();
    hands.key('Escape');
    await waitForStatus(app, 'Capture canceled');
    hands.key('Print');
    await waitForStatus(app, 'Select area');
    await hands.locate();
    ({ fit } = await stageGeometry(app, SCREEN.width, SCREEN.height));
    const last = await dragCrop(app, hands, fit, [400, 300], [700, 600]);
    assert.ok(last.w > 250 && last.h > 250, JSON.stringify(last));
  } finally {
    await app.stop();
    home.remove();
  }
});

test('the stage follows the window to its final size, and the next capture maximizes it again', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    await hands.locate();
    await hands.click('#firstRunSkipBtn');
    await waitForStatus(app, 'Local mode');
    const canvasSize = () => app.page.exec("const c = document.getElementById('selectionCanvas'); return [c.width, c.height];");
    const fills = async (check) => {
      let place = null;
      await waitFor(async () => {
        place = clientOrigin(session, app.windowId());
        const [cw, ch] = await canvasSize();
        return cw === place.width && ch === place.height && check(place);
      }, { what: 'the stage canvas to fill the window' });
      return place;
    };

    hands.key('Print');
    await waitForStatus(app, 'Select area');
    const maximized = await fills(() => /MAXIMIZED_VERT/.test(windowState(session, app.windowId())));
    // The window manager changes the window's size while the stage is shown.
    session.x('wmctrl', ['-i', '-r', app.windowId(), '-b', 'remove,maximized_vert,maximized_horz']);
    const smaller = await fills((place) => place.width < maximized.width || place.height < maximized.height);
    await hands.locate();
    const { fit } = await stageGeometry(app, SCREEN.width, SCREEN.height);
    const crop = await dragCrop(app, hands, fit, [300, 200], [700, 500]);
    assert.ok(Math.abs(crop.w - 400) <= 3 && Math.abs(crop.h - 300) <= 3, `${JSON.stringify(crop)} in a ${smaller.width} x ${smaller.height} window`);

    hands.key('Print');
    await waitForStatus(app, 'Select area');
    await fills((place) => place.width === maximized.width && place.height === maximized.height);
  } finally {
    await app.stop();
    home.remove();
  }
});

test('a capture after the window has sat in the tray, where the page process lets its capture buffers go, shows the screen and crops it', async () => {
  const home = makeHome();
  const app = await startApp(session, home);
  try {
    const hands = desktop(session, app);
    await hands.locate();
    await hands.click('#firstRunSkipBtn');
    await waitForStatus(app, 'Local mode');
    hands.key('Print');
    await waitForStatus(app, 'Select area');
    await hands.locate();
    hands.key('Escape');
    await waitForStatus(app, 'Capture canceled');
    session.x('wmctrl', ['-i', '-c', app.windowId()]);
    await waitFor(() => !app.isVisible(), { what: 'the window in the tray' });
    // Longer than the program waits before it lets go.
    await new Promise((resolve) => setTimeout(resolve, 7000));

    hands.key('Print');
    await waitForStatus(app, 'Select area');
    await hands.locate();
    const { fit } = await stageGeometry(app, SCREEN.width, SCREEN.height);
    assertStageShows(await readCanvas(app.page, 'selectionCanvas'), fit, [[20, 20], [1260, 860], [660, 460]], knownColour);
    const crop = await dragCrop(app, hands, fit, [200, 150], [600, 450]);
    const base = await readCanvas(app.page, 'canvas');
    assert.deepEqual([base.width, base.height], [crop.w, crop.h]);
    const i = ((crop.h >> 1) * crop.w + (crop.w >> 1)) * 4;
    assert.deepEqual(Array.from(base.data.subarray(i, i + 4)), [...knownColour(crop.x + (crop.w >> 1), crop.y + (crop.h >> 1)), 255]);
  } finally {
    await app.stop();
    home.remove();
  }
});
