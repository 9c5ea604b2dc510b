// The first-run and About panels.
import { setStatus } from '../base/status.js';
import { byId } from '../base/domHelpers.js';
import { openPanel, closePanel, closeOnBackdropPress } from './panelFrame.js';
import { openSettingsPanel } from './settingsPanel.js';
import { isUploadConfigured, normalizeBaseUrl, getUploadConfig } from '../export/settings.js';

const FIRST_RUN_KEY = 'lumarelloFirstRunSeen';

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
