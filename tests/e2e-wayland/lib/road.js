// Steps of the capture road in a Wayland session, where no tool may move the real pointer: the
// page's own buttons, and WebDriver's pointer actions on the stage.
import { waitForStatus } from '../../e2e/lib/road.js';

// Skips the first-run panel and presses Capture, as a user does.
export async function startFromPage(app) {
  await app.page.exec("document.getElementById('firstRunSkipBtn').click()");
  await waitForStatus(app, 'Local mode');
  await app.page.exec("document.getElementById('captureBtn').click()");
}

// A press at one stage point, a move to another and the release.
export async function dragOnStage(app, from, to) {
  const at = (p) => ({ type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(p.x), y: Math.round(p.y) });
  await app.page.perform([{
    type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
    actions: [at(from), { type: 'pointerDown', button: 0 }, at({ x: (from.x + to.x) / 2, y: (from.y + to.y) / 2 }), at(to), { type: 'pointerUp', button: 0 }],
  }]);
}
