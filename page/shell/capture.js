// The capture flow: hide the window, have the host capture the screen, show the window again
// maximized and open the selection stage on the picture.
import { invoke, listen, currentWindow } from '../bridge.js';
import { setStatus } from './status.js';
import { closeActionsMenu } from './menu.js';
import { finishActiveText } from '../editor/text.js';
import { openSelectionStage } from './selectionStage.js';

export const START_SELECT_EVENT = 'lumarello-start-select';

// The window must be gone from the screen before the capture, and back and focused before the
// stage is laid out; these waits give the window manager time for both.
const HIDE_SETTLE_MS = 450;
const SHOW_SETTLE_MS = 150;

// A desktop may ask its user before it takes the picture (GNOME's "Allow Applications to Take
// Screenshots?"), and then the answer takes as long as the user does. The window stays hidden
// meanwhile, so as not to stand over the desktop's dialog; the status says what the program
// waits for, to whoever opens the window before the answer. A capture that is only taking its
// picture is answered well before this.
const DESKTOP_WAIT_MS = 1500;
const DESKTOP_WAIT_STATUS = 'Waiting for the desktop to answer the screenshot request...';

export const captureState = {
  screenshot: null, // decoded image of the latest capture
  selecting: false, // a drag on the stage is under way
  dragStart: null,  // {x, y} in stage pixels
  selection: null,  // {x1, y1, x2, y2} in stage pixels
  fit: null,        // where the screenshot is drawn on the stage
  running: false,   // startCapture is under way
};

export function initCaptureState() {
  captureState.screenshot = null;
  captureState.selecting = false;
  captureState.dragStart = null;
  captureState.selection = null;
  captureState.fit = null;
  captureState.running = false;
}

export function sleepMs(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function messageOf(error) {
  return error instanceof Error ? error.message : String(error);
}

export async function startCapture() {
  if (captureState.running) return;
  captureState.running = true;
  let hidden = false;
  try {
    finishActiveText();
    closeActionsMenu();
    setStatus('Preparing capture...');

    try {
      await currentWindow.hide();
    } catch (error) {
      setStatus(`Capture failed: Error: Window hide failed. ${messageOf(error)}`);
      return;
    }
    hidden = true;
    await sleepMs(HIDE_SETTLE_MS);

    const waiting = setTimeout(() => setStatus(DESKTOP_WAIT_STATUS), DESKTOP_WAIT_MS);
    let dataUrl;
    try {
      dataUrl = await invoke('capture_primary_screen', {});
    } finally {
      clearTimeout(waiting);
    }

    await currentWindow.show();
    try {
      await currentWindow.maximize();
    } catch {
      // Not maximized is still usable: the stage fits whatever size the window has.
    }
    await currentWindow.setFocus();
    // A screen-sized picture takes a good while to decode. The engine decodes it on a thread of
    // its own, but handing it the picture holds the page's thread for tens of milliseconds, and a
    // decode that runs while the window comes back slows the engine's repaint of the shown window
    // by more than it gains; started here it runs during the settling wait. The stage opens once
    // both are done.
    const img = new Image();
    img.src = dataUrl;
    const decoded = img.decode().then(() => true, () => false);
    await sleepMs(SHOW_SETTLE_MS);

    // The flow ends here; the stage follows when the picture is ready.
    decoded.then((ok) => {
      if (ok) openSelectionStage(img);
      else setStatus('Capture failed: screenshot image could not load');
    });
  } catch (error) {
    if (hidden) {
      try { await currentWindow.show(); } catch { /* already reporting a failure */ }
      try { await currentWindow.setFocus(); } catch { /* already reporting a failure */ }
    }
    setStatus(`Capture failed: ${String(error)}`);
  } finally {
    captureState.running = false;
  }
}

export async function listenStartSelect() {
  try {
    await listen(START_SELECT_EVENT, () => { startCapture(); });
  } catch (error) {
    console.warn('Lumarello tray/PrintScreen listener unavailable:', error);
  }
}

export function wireCaptureTriggers() {
  captureState.running = false;
  document.getElementById('captureBtn')?.addEventListener('click', () => { startCapture(); });
  listenStartSelect();
}
