// The road is chosen by the display GDK opens: started with GDK_BACKEND=x11 under XWayland, the
// program reads the X server and grabs its key there, as on any X11 display, and asks no portal.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { knownColour } from '../e2e/lib/screen.js';
import { waitForStatus, stageGeometry, readCanvas } from '../e2e/lib/road.js';
import { sessionsOfThisFile, skipUnlessRoot } from './lib/session.js';
import { startApp } from './lib/app.js';
import { startFromPage } from './lib/road.js';

const session = sessionsOfThisFile();

test('With GDK_BACKEND=x11 under XWayland the program keeps the X11 road and sees only the X server', { skip: skipUnlessRoot }, async () => {
  const s = await session({ xwayland: true });
  const app = await startApp(s, { env: { GDK_BACKEND: 'x11', DISPLAY: s.xDisplay } });
  try {
    await startFromPage(app);
    await waitForStatus(app, 'Select area');
    assert.doesNotMatch(app.stderr(), /PrintScreen setup failed/, 'the key is grabbed on the X server');
    assert.deepEqual(s.backend.calls, [], 'no global-shortcut portal was asked');
    // The X server's root holds no Wayland surface: the desktop's known background is not in the picture.
    const { fit } = await stageGeometry(app, s.width, s.height);
    const stage = await readCanvas(app.page, 'selectionCanvas');
    const seen = [[20, 20], [660, 420], [1260, 780]].filter(([sx, sy]) => {
      const i = (Math.round(fit.dy + sy * fit.scale) * stage.width + Math.round(fit.dx + sx * fit.scale)) * 4;
      return knownColour(sx, sy).every((v, k) => Math.abs(stage.data[i + k] - v * 0.68) <= 14);
    });
    assert.deepEqual(seen, [], 'the background the portal would show');
  } finally {
    await app.stop();
  }
});
