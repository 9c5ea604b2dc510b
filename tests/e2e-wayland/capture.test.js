// Capture in a Wayland session: the program asks the desktop's screenshot portal (the real
// xdg-desktop-portal with its wlr backend, which runs grim), and the picture reaches the stage
// and the editor as the output showed it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chownSync, existsSync, lchownSync, lstatSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { knownColour } from '../e2e/lib/screen.js';
import { blackPng, dataUrlBytes, decodePng, encodePng } from '../e2e/lib/png.js';
import { longestHostWait } from './lib/host-wait.js';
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

    // xdg-desktop-portal-wlr writes every picture to this one file; one left from an earlier run
    // would not be this request's.
    rmSync('/tmp/out.png', { force: true });
    let hidden = false;
    const watch = setInterval(() => { try { if (!app.window()) hidden = true; } catch { /* sway busy */ } }, 20);
    await startFromPage(app);
    await waitForStatus(app, 'Select area');
    clearInterval(watch);
    assert.ok(hidden, 'the window was off the output while the desktop took the picture');
    // The stage is made, and its status set, while the window is still hidden; the window comes
    // back right after.
    const shown = await waitFor(() => { const w = app.window(); return w?.visible && w.focused ? w : null; },
      { what: 'the window to be back and focused' });
    assert.deepEqual([shown.rect.width, shown.rect.height], [s.width, s.height], 'the window fills the output');
    // The app id names the desktop entry com.dravox.lumarello.desktop, so a desktop finds its icon and name.
    assert.equal(shown.app_id, 'com.dravox.lumarello');

    const { fit } = await stageGeometry(app, s.width, s.height, { size: [s.width, s.height] });
    const stage = await readCanvas(app.page, 'selectionCanvas');
    assertStageShows(stage, fit, [[20, 20], [1260, 20], [20, 780], [1260, 780], [660, 420]], knownColour);

    // The portal wrote its file for this request, and it was removed once read.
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
      // Nobody had a dialog in front of them to cancel.
      ['cancel', 'the desktop could not take the screenshot'],
      ['cancel-after-dialog', 'the screenshot request was cancelled'],
      ['deny', 'the desktop refused the screenshot request'],
      ['no-uri', 'the desktop answered without a picture'],
      ['silent', 'the desktop did not answer the screenshot request within 30 s; a screenshot dialog it still shows no longer counts: close it, then capture again'],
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

test('On KDE Plasma a cancel that nobody gave names the missing Pictures folder as a known cause', { skip: skipUnlessRoot }, async () => {
  const s = await session({ backend: { screenshot: true } });
  const app = await startApp(s, { env: { XDG_CURRENT_DESKTOP: 'KDE' } });
  try {
    s.backend.screenshotAnswer.mode = 'cancel';
    const reply = await pageCall(app.page, 'capture_primary_screen', {});
    assert.deepEqual(reply, { ok: false, error: 'Failed to capture screen: the desktop could not take the screenshot (a missing Pictures folder is a known cause on KDE Plasma)' });
  } finally {
    await app.stop();
  }
});

const peakRssBytes = (pid) => Number(readFileSync(`/proc/${pid}/status`, 'utf8').match(/VmHWM:\s+(\d+) kB/)[1]) * 1024;

test('The portal\'s picture is checked before it is read, measured before it is decoded, and only the file it wrote for the request is removed', { skip: skipUnlessRoot }, async () => {
  const s = await session({ backend: { screenshot: true } });
  const app = await startApp(s);
  try {
    await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
    await waitForStatus(app, 'Local mode');
    const home = s.env.HOME;
    const usersOwn = (path) => { lchownSync(path, s.user.uid, s.user.gid); return path; };
    const written = (path, bytes) => { writeFileSync(path, bytes); return usersOwn(path); };
    const screen = encodePng(s.width, s.height, s.picture.data);
    const huge = blackPng(20000, 20000);
    // The user's files, there before any request.
    const pipe = join(home, 'pipe.png');
    execFileSync('mkfifo', [pipe]);
    usersOwn(pipe);
    const mine = written(join(home, 'mine.png'), screen);
    const link = join(home, 'link.png');
    symlinkSync(mine, link);
    usersOwn(link);
    const others = join(home, 'root.png');
    writeFileSync(others, screen);
    mkdirSync(join(home, 'Pictures'));
    usersOwn(join(home, 'Pictures'));
    const failure = (reason) => ({ ok: false, error: `Failed to capture screen: ${reason}` });
    const picture = { ok: true };

    // What the portal answers with, made as it answers; the command's reply; what is left.
    for (const [what, answer, reply, kept, gone] of [
      ['a pipe', () => pipe, failure(`the desktop's picture is not a regular file: ${pipe}`), [pipe], []],
      ['a link to the user\'s picture', () => link, failure(`the desktop's picture is a link, which is not followed: ${link}`), [link, mine], []],
      ['another user\'s picture', () => others, failure(`the desktop's picture belongs to another user: ${others}`), [others], []],
      ['a 20000 x 20000 picture it wrote', () => written(join(home, 'Pictures/huge.png'), huge),
        failure(`the desktop's picture (20000 x 20000) is larger than the screen it was asked for (${s.width} x ${s.height})`), [], [join(home, 'Pictures/huge.png')]],
      ['the user\'s own picture', () => mine, picture, [mine], []],
      ['the picture it wrote in the user\'s pictures', () => written(join(home, 'Pictures/Screenshot.png'), screen), picture, [], [join(home, 'Pictures/Screenshot.png')]],
    ]) {
      s.backend.screenshotAnswer.mode = 'picture';
      s.backend.screenshotAnswer.picture = answer;
      let got;
      const worst = await longestHostWait(s, app, async () => {
        got = await pageCall(app.page, 'capture_primary_screen', {});
      }).catch((error) => assert.fail(`${what}: ${error.message}`));
      if (got.ok) {
        assert.equal(reply.ok, true, `${what}: ${JSON.stringify(got).slice(0, 300)}`);
        const png = decodePng(dataUrlBytes(got.value));
        assert.deepEqual([png.width, png.height], [s.width, s.height], what);
        assert.ok(png.rgba.equals(Buffer.from(s.picture.data)), `${what}: the picture's pixels`);
      } else {
        assert.deepEqual(got, reply, what);
      }
      // Reading and refusing the file happen off the main loop. (A picture taken is then encoded as
      // PNG on it, as the command always does, which is not this file's doing.) A read on the loop
      // holds it until a writer comes, and decoding the huge picture there takes seconds; the bound
      // sits far above what a busy machine's scheduling alone costs, since tests time nothing.
      if (!reply.ok) assert.ok(worst < 1000, `${what}: the host's main loop stood still for ${Math.round(worst)} ms`);
      for (const path of kept) assert.ok(lstatSync(path, { throwIfNoEntry: false }), `${what}: ${path} is kept`);
      for (const path of gone) assert.equal(existsSync(path), false, `${what}: ${path} is removed`);
    }
    assert.ok(peakRssBytes(app.proc.pid) < 2 ** 30, `the host's peak memory: ${peakRssBytes(app.proc.pid)} bytes`);
  } finally {
    await app.stop();
  }
});
