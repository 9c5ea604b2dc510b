// Capture in a Wayland session: the program asks the desktop's screenshot portal (the real
// xdg-desktop-portal with its wlr backend, which runs grim), and the picture reaches the stage
// and the editor as the output showed it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync } from 'node:fs';
import { knownColour } from '../e2e/lib/screen.js';
import { waitFor } from '../e2e/lib/x11.js';
import { waitForStatus, stageGeometry, readCanvas, cropOf, assertStageShows } from '../e2e/lib/road.js';
import { sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';
import { pageCall } from '../e2e/lib/calls.js';
import { dragOnStage, startFromPage } from './lib/road.js';

const session = sessionsOfThisFile();

test('Capture hides the window, the portal\'s picture fills the stage, and a drag crops it one to one', { skip: skipUnlessRoot }, async () => {
  const s = await session({ width: 1280, height: 800 });
  const app = await startApp(s);
  try {
    // Wayland lets no client keep itself on top: the page hears why, and the capture goes on.
    const onTop = await pageCall(app.page, 'plugin:window|set_always_on_top', { value: true });
    assert.deepEqual(onTop, { ok: false, error: 'always on top is not offered in a Wayland session' });

    let hidden = false;
    const watch = setInterval(() => { try { if (!app.window()) hidden = true; } catch { /* sway busy */ } }, 20);
    await startFromPage(app);
    await waitForStatus(app, 'Select area');
    clearInterval(watch);
    assert.ok(hidden, 'the window was off the output while the desktop took the picture');
    const shown = app.window();
    assert.ok(shown?.visible && shown.focused, `the window is back and focused: ${JSON.stringify(shown && { visible: shown.visible, focused: shown.focused })}`);
    assert.deepEqual([shown.rect.width, shown.rect.height], [s.width, s.height], 'the window fills the output');
    // The app id names the desktop entry com.dravox.lumarello.desktop, so a desktop finds its icon and name.
    assert.equal(shown.app_id, 'com.dravox.lumarello');

    const { fit } = await stageGeometry(app, s.width, s.height);
    const stage = await readCanvas(app.page, 'selectionCanvas');
    assertStageShows(stage, fit, [[20, 20], [1260, 20], [20, 780], [1260, 780], [660, 420]], knownColour);

    // The portal's file lay in the temporary folder and was removed once read.
    assert.equal(existsSync('/tmp/out.png'), false, 'the portal\'s picture in /tmp is gone');

    const from = { x: fit.dx + 200 * fit.scale, y: fit.dy + 150 * fit.scale };
    const to = { x: fit.dx + 740 * fit.scale, y: fit.dy + 610 * fit.scale };
    await dragOnStage(app, from, to);
    const crop = cropOf(from, to, fit);
    await waitForStatus(app, `${crop.w} x ${crop.h}`);
    const base = await readCanvas(app.page, 'canvas');
    assert.deepEqual([base.width, base.height], [crop.w, crop.h]);
    for (const [x, y] of [[0, 0], [crop.w - 1, 0], [0, crop.h - 1], [crop.w - 1, crop.h - 1], [crop.w >> 1, crop.h >> 1], [37, 211]]) {
      const i = (y * crop.w + x) * 4;
      assert.deepEqual(Array.from(base.data.subarray(i, i + 4)), [...knownColour(crop.x + x, crop.y + y), 255], `base pixel ${x},${y}`);
    }
  } finally {
    await app.stop();
  }
});

test('Without a running portal the capture fails in plain words and the window comes back', { skip: skipUnlessRoot }, async () => {
  const s = await session({ portal: false });
  const app = await startApp(s);
  try {
    await startFromPage(app);
    await waitForStatus(app, 'Capture failed: Failed to capture screen: no desktop portal is running on the session bus');
    await waitFor(() => app.window()?.visible, { what: 'the window to come back' });
    assert.equal(await app.page.exec("return document.getElementById('selectionStage').hidden"), true);
  } finally {
    await app.stop();
  }
});

test('A desktop that cancels, refuses, answers without a picture or not at all gives its reason, and the window comes back', { skip: skipUnlessRoot }, async () => {
  const s = await session({ backend: { screenshot: true } });
  const app = await startApp(s);
  try {
    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Local mode');
    for (const [mode, reason] of [
      ['cancel', 'the screenshot request was cancelled'],
      ['deny', 'the desktop refused the screenshot request'],
      ['no-uri', 'the desktop answered without a picture'],
      ['silent', 'the desktop did not answer the screenshot request'],
    ]) {
      s.backend.screenshotAnswer.mode = mode;
      await app.page.exec("document.getElementById('captureBtn').click()");
      await waitForStatus(app, `Capture failed: Failed to capture screen: ${reason}`, 60000);
      await waitFor(() => app.window()?.visible, { what: 'the window to come back' });
    }
  } finally {
    await app.stop();
  }
});
