// The capture flow: hide the window, have the host capture the screen, show the window again
// maximized and open the selection stage on the picture.
import { invoke, listen, currentWindow, canTakeBytes } from '../bridge.js';
import { setStatus } from '../base/status.js';
import { decodeImage } from '../base/domHelpers.js';
import { closeActionsMenu } from './menu.js';
import { finishActiveText } from '../editor/text.js';
import { openSelectionStage, closeSelectionStage, initSelectionStageState } from './selectionStage.js';
import { closeOpenPanels } from './panelFrame.js';

export const START_SELECT_EVENT = 'lumarello-start-select';


// A desktop may ask its user before it takes the picture (GNOME's "Allow Applications to Take
// Screenshots?"), and then the answer takes as long as the user does. The window stays hidden
// meanwhile, so as not to stand over the desktop's dialog; the status says what the program
// waits for, to whoever opens the window before the answer. A capture that is only taking its
// picture is answered well before this.
const DESKTOP_WAIT_MS = 1500;
const DESKTOP_WAIT_STATUS = 'Waiting for the desktop to answer the screenshot request...';

const captureState = {
  running: false, // startCapture is under way
};

export function initCaptureState() {
  initSelectionStageState();
  captureState.running = false;
}

export function sleepMs(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function messageOf(error) {
  return error instanceof Error ? error.message : String(error);
}

// Resolves once the engine has produced the next frame of the shown window.
function nextFrame() {
  return new Promise((resolve) => requestAnimationFrame(() => resolve()));
}

// The picture as the stage draws it, decoded; null when it cannot be decoded.
function decodeScreenshot(dataUrl) {
  return decodeImage(dataUrl).catch(() => null);
}

// The screenshot's own pixels put into a canvas one to one, the stage's picture; null when the
// record does not hold width x height pixels.
function pictureFromPixels(shot) {
  const { width, height, pixels } = shot ?? {};
  if (!Number.isInteger(width) || !Number.isInteger(height) || width <= 0 || height <= 0
      || !(pixels instanceof Uint8ClampedArray) || pixels.length !== width * height * 4) return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext('2d');
  if (!ctx) return null;
  ctx.putImageData(new ImageData(pixels, width, height), 0, 0);
  return canvas;
}

// Where the program's page process can hand the page bytes, the screenshot comes as its pixels:
// no PNG is made, sent as text and decoded again. Otherwise it comes as a PNG data URL.
async function takeScreenshot() {
  if (canTakeBytes()) return pictureFromPixels(await invoke('capture_primary_screen_pixels', {}));
  return decodeScreenshot(await invoke('capture_primary_screen', {}));
}

export async function startCapture() {
  if (captureState.running) return;
  captureState.running = true;
  let hidden = false;
  let opened = false;
  try {
    finishActiveText();
    closeActionsMenu();
    // The panels stand in front of the stage: one left open would take the first press, and the
    // stage would open behind it. The capture replaces what the user was doing, so they close.
    closeOpenPanels();
    setStatus('Preparing capture...');

    // The host answers once the window is off the screen (at once when it is in the tray), so
    // the capture never shows it and never waits longer than that takes.
    try {
      await currentWindow.hide();
    } catch (error) {
      setStatus(`Capture failed: Error: Window hide failed. ${messageOf(error)}`);
      return;
    }
    hidden = true;

    // The stage is made while the window is still hidden, so the first frame the window shows
    // is the stage itself, not the page as it was.
    const waiting = setTimeout(() => setStatus(DESKTOP_WAIT_STATUS), DESKTOP_WAIT_MS);
    let picture;
    try {
      picture = await takeScreenshot();
    } finally {
      clearTimeout(waiting);
    }
    if (picture) {
      openSelectionStage(picture);
      opened = true;
    }

    await currentWindow.show();
    try {
      await currentWindow.maximize();
    } catch {
      // Not maximized is still usable: the stage fits whatever size the window has.
    }
    await currentWindow.setFocus();
    if (!picture) setStatus('Capture failed: screenshot image could not load');
    // The flow ends with the window's first frame, which shows the stage.
    await nextFrame();
  } catch (error) {
    // A stage made for a window that could not come back is not shown; the editor stays as it was.
    if (opened) closeSelectionStage();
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
  listenStartSelect();
}
