// The first-run and About panels, and the panel frame they share with the upload settings:
// a backdrop over the whole window that closes its panel when pressed outside the panel.
import { setStatus } from '../base/status.js';
import { byId } from '../base/domHelpers.js';
import { isUploadConfigured, normalizeBaseUrl, getUploadConfig, openSettingsPanel } from '../export/settings.js';

const FIRST_RUN_KEY = 'lumarelloFirstRunSeen';

export function openPanel(backdrop) {
  if (backdrop) backdrop.hidden = false;
}

export function closePanel(backdrop) {
  if (backdrop) backdrop.hidden = true;
}

// Hides every panel that is open: the first-run, About and upload settings panels. The first-run
// panel is not recorded as dismissed: the user did not answer it.
export function closeOpenPanels() {
  for (const id of ['firstRunBackdrop', 'aboutBackdrop', 'settingsBackdrop']) closePanel(document.getElementById(id));
}

// Runs close for presses on the dimmed backdrop itself; presses inside the panel reach their
// own targets and leave the panel open.
export function closeOnBackdropPress(backdrop, close) {
  backdrop?.addEventListener('pointerdown', (event) => {
    if (event.target === backdrop) close();
  });
}

function firstRunSeen() {
  try {
    return localStorage.getItem(FIRST_RUN_KEY) === '1';
  } catch {
    return false;
  }
}

export function showFirstRunIfDue() {
  if (!firstRunSeen() && !isUploadConfigured()) openPanel(byId('firstRunBackdrop'));
}

export function dismissFirstRun() {
  try {
    localStorage.setItem(FIRST_RUN_KEY, '1');
  } catch {
    // Without storage the panel still closes; it will be offered again at the next start.
  }
  closePanel(byId('firstRunBackdrop'));
}

export function openAboutPanel() {
  const target = byId('aboutStorageTarget');
  if (target) {
    target.textContent = isUploadConfigured() ? normalizeBaseUrl(getUploadConfig()?.baseUrl) : 'Not configured';
  }
  openPanel(byId('aboutBackdrop'));
}

export function closeAboutPanel() {
  closePanel(byId('aboutBackdrop'));
}

export function wirePanels() {
  byId('aboutCloseBtn')?.addEventListener('click', closeAboutPanel);
  closeOnBackdropPress(byId('aboutBackdrop'), closeAboutPanel);

  byId('firstRunCloseBtn')?.addEventListener('click', dismissFirstRun);
  byId('firstRunSkipBtn')?.addEventListener('click', () => {
    dismissFirstRun();
    setStatus('Local mode');
  });
  byId('firstRunSettingsBtn')?.addEventListener('click', () => {
    dismissFirstRun();
    openSettingsPanel();
  });
  closeOnBackdropPress(byId('firstRunBackdrop'), dismissFirstRun);
}
