// The upload settings panel: the form over the upload settings record, its Save, Clear and gallery
// buttons and the two endpoint checks, whose outcome it shows.
import { setStatus } from '../base/status.js';
import { byId } from '../base/domHelpers.js';
import { openUrl } from '../bridge.js';
import { openPanel, closePanel, closeOnBackdropPress } from './panelFrame.js';
import {
  getUploadConfig, storeUploadConfig, clearUploadConfig, ensureUploadToken, uploadTokenSettled,
} from '../export/settings.js';
import {
  normalizeBaseUrl, sanitizeGalleryId, generateGalleryId, effectiveGalleryId, uploadEndpointUrl, publicGalleryUrl,
} from '../export/uploadConfig.js';
import { errorMessage, statusLineText } from '../export/uploadProtocol.js';
import { testEndpoint, testUpload } from '../export/upload.js';

function el(tag, props = {}, children = []) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

function field(caption, input) {
  return el('label', { class: 'settings-field' }, [el('span', { class: 'field-caption', text: caption }), input]);
}

function textInput(id, type, placeholder) {
  return el('input', { id, type, placeholder, autocomplete: 'off', spellcheck: 'false' });
}

function button(id, text, extra = {}) {
  return el('button', { id, type: 'button', text, ...extra });
}

function buildSettingsPanel(backdrop) {
  const strongPath = el('b', { text: '/upload.php' });
  const panel = el('div', { class: 'settings-panel' }, [
    el('div', { class: 'settings-head' }, [
      el('b', { text: 'Lumarello Upload Settings' }),
      button('settingsCloseBtn', '\u00d7', { title: 'Close' }),
    ]),
    el('div', { class: 'settings-note' }, [
      'Enter the base install URL only. Lumarello automatically uses ', strongPath,
      ' for uploads and the base URL for gallery/history.',
    ]),
    field('Lumarello Base URL', textInput('baseUrlInput', 'text', 'https://shots.example.com')),
    field('Upload Token', textInput('uploadTokenInput', 'password', 'same token as backend config.php')),
    el('div', { class: 'gallery-grid' }, [
      field('Gallery Name', textInput('galleryNameInput', 'text', 'My Gallery')),
      field('Gallery ID', textInput('galleryIdInput', 'text', 'my-gallery-7f4a9c2e')),
    ]),
    el('div', { class: 'gallery-actions' }, [
      button('generateGalleryIdBtn', 'Generate Gallery ID'),
      button('copyGalleryLinkBtn', 'Copy Public Gallery Link'),
      button('openGallerySettingsBtn', 'Open My Gallery'),
    ]),
    el('div', {
      class: 'settings-note small-note',
      text: 'Gallery ID separates your uploads from another Lumarello/Vantrelle user without a database. '
        + 'Leave the generated ID alone unless you intentionally want to share a gallery.',
    }),
    el('div', { id: 'testResult', class: 'test-result' }),
    el('div', { class: 'settings-actions' }, [
      button('saveSettingsBtn', 'Save Settings'),
      button('testSettingsBtn', 'Test Endpoint'),
      button('testUploadBtn', 'Test Upload'),
      button('clearSettingsBtn', 'Clear Settings'),
    ]),
  ]);
  backdrop.replaceChildren(panel);
}

// The backdrop is part of the page's tree; its panel is built here when it is still empty.
function settingsBackdrop() {
  let backdrop = byId('settingsBackdrop');
  if (!backdrop) {
    backdrop = el('div', { id: 'settingsBackdrop', class: 'settings-backdrop' });
    backdrop.hidden = true;
    const toolbar = byId('toolbar');
    if (toolbar) toolbar.after(backdrop);
    else (byId('workspace') || document.body).append(backdrop);
  }
  if (!byId('baseUrlInput')) buildSettingsPanel(backdrop);
  return backdrop;
}

function setResult(classList, text) {
  const box = byId('testResult');
  box.className = classList;
  box.textContent = text;
}

export function fillSettingsForm() {
  settingsBackdrop();
  const uploadConfig = getUploadConfig();
  byId('baseUrlInput').value = uploadConfig.baseUrl;
  byId('uploadTokenInput').value = uploadConfig.token;
  byId('galleryNameInput').value = uploadConfig.galleryName;
  const galleryId = effectiveGalleryId(uploadConfig);
  byId('galleryIdInput').value = galleryId;
  if (uploadConfig.baseUrl !== '') {
    setResult('test-result', `Upload endpoint: ${uploadEndpointUrl(uploadConfig)} \u2014 Gallery: ${publicGalleryUrl(uploadConfig)}`);
  } else {
    setResult('test-result', `Gallery ID ready: ${galleryId}`);
  }
}

export function readSettingsForm() {
  settingsBackdrop();
  const galleryName = byId('galleryNameInput').value.trim();
  const id = sanitizeGalleryId(byId('galleryIdInput').value);
  return {
    baseUrl: normalizeBaseUrl(byId('baseUrlInput').value),
    token: byId('uploadTokenInput').value.trim(),
    galleryId: id !== '' ? id : generateGalleryId(galleryName === '' ? 'Lumarello' : galleryName),
    galleryName,
  };
}

export function openSettingsPanel() {
  fillSettingsForm();
  const backdrop = settingsBackdrop();
  openPanel(backdrop);
  if (uploadTokenSettled()) return;
  // The token field gets the stored token once it comes, unless the user typed one meanwhile.
  const shown = byId('uploadTokenInput').value;
  ensureUploadToken().then(() => {
    const input = byId('uploadTokenInput');
    if (!backdrop.hidden && input.value === shown) input.value = getUploadConfig().token;
  });
}

export function closeSettingsPanel() {
  closePanel(settingsBackdrop());
}

// A refused write or removal of local storage, in the result box and the status line.
function reportStorageFailure(prefix, error) {
  const text = `${prefix}${errorMessage(error)}`;
  setResult('test-result bad', text);
  setStatus(text);
}

function storeOrReport(record) {
  try {
    storeUploadConfig(record);
    return true;
  } catch (error) {
    reportStorageFailure('Settings could not be saved: ', error);
    return false;
  }
}

function generateGalleryIdIntoForm() {
  const name = byId('galleryNameInput').value;
  byId('galleryIdInput').value = generateGalleryId(name === '' ? 'Lumarello' : name);
  setStatus('Gallery ID generated');
}

// Stores the form's settings and acts on their public gallery link; a missing base address or a
// failed store stops before the action.
async function withPublicGalleryLink(action, doneStatus, failurePrefix) {
  const record = readSettingsForm();
  if (record.baseUrl === '') {
    setStatus('Base URL required');
    return;
  }
  if (!storeOrReport(record)) return;
  try {
    await action(publicGalleryUrl(record));
    setStatus(doneStatus);
  } catch (error) {
    setStatus(`${failurePrefix}${errorMessage(error)}`);
  }
}

function copyPublicGalleryLink() {
  return withPublicGalleryLink((url) => navigator.clipboard.writeText(url), 'Public gallery link copied',
    'Gallery link copy failed: ');
}

function openMyGallery() {
  return withPublicGalleryLink(openUrl, 'Public gallery opened', 'Gallery open failed: ');
}

function saveSettings() {
  if (!storeOrReport(readSettingsForm())) return;
  const uploadConfig = getUploadConfig();
  setResult('test-result ok',
    `Saved. Upload endpoint: ${uploadEndpointUrl(uploadConfig)} \u2014 Gallery: ${publicGalleryUrl(uploadConfig)}`);
  setStatus('Settings saved');
}

function clearSettings() {
  try {
    clearUploadConfig();
  } catch (error) {
    fillSettingsForm();
    reportStorageFailure('Settings could not be cleared: ', error);
    return;
  }
  fillSettingsForm();
  setResult('test-result', 'Settings cleared.');
  setStatus('Settings cleared');
}

// The outcome of an endpoint check, in the result box and, shortened, in the status line.
function showCheckOutcome({ kind, text }) {
  setResult(`test-result ${kind}`, text);
  setStatus(statusLineText(text));
}

// Both checks use the form as it stands, saved or not; a check that passes stores it.
async function runCheck(check) {
  await ensureUploadToken();
  showCheckOutcome(await check(readSettingsForm()));
}

function onClick(id, handler) {
  byId(id).addEventListener('click', () => { handler(); });
}

// The panel's own buttons.
export function wireSettingsPanel() {
  settingsBackdrop();
  onClick('generateGalleryIdBtn', generateGalleryIdIntoForm);
  onClick('copyGalleryLinkBtn', copyPublicGalleryLink);
  onClick('openGallerySettingsBtn', openMyGallery);
  onClick('testUploadBtn', () => runCheck(testUpload));
  onClick('clearSettingsBtn', clearSettings);
}

// The panel's frame and its Save and Test Endpoint buttons.
export function wireSettingsFrame() {
  const backdrop = settingsBackdrop();
  onClick('settingsCloseBtn', closeSettingsPanel);
  closeOnBackdropPress(backdrop, closeSettingsPanel);
  onClick('saveSettingsBtn', saveSettings);
  onClick('testSettingsBtn', () => runCheck(testEndpoint));
}
