// The upload settings: the in-memory record, its storage (the record in local storage, the
// token in the host's protected storage), the settings panel and the Settings and Gallery entries.
import { setStatus } from '../base/status.js';
import { byId } from '../base/domHelpers.js';
import { openPanel, closePanel, closeOnBackdropPress } from '../shell/panels.js';
import {
  openUrl, storedUploadToken, protectedStorageAvailable, storeUploadToken, removeUploadToken,
  uploadTokenKnown, lookupUploadToken,
} from '../bridge.js';
import {
  normalizeBaseUrl, sanitizeGalleryId, generateGalleryId, effectiveGalleryId, uploadEndpointUrl,
  publicGalleryUrl, adminGalleryUrl as adminGalleryUrlOf, emptyUploadConfig, cleanUploadConfig,
  serializeUploadConfig, parseStoredUploadConfig,
} from './uploadConfig.js';
import { errorMessage } from './uploadProtocol.js';
import { testEndpoint, testUpload } from './upload.js';

export { normalizeBaseUrl } from './uploadConfig.js';

const STORAGE_KEY = 'lumarelloUploadConfig';
const TOKEN_NOT_STORED_STATUS = 'Upload token could not be stored; kept for this run only';
const TOKEN_NOT_REMOVED_STATUS = 'Upload token could not be removed from protected storage';

let uploadConfig = emptyUploadConfig();

// The token last handed to protected storage, or null when that is unknown after a failed
// write; lets a store that does not change the token skip the host call.
let requestedToken = null;

export function getUploadConfig() {
  return uploadConfig;
}

export function isUploadConfigured() {
  return normalizeBaseUrl(uploadConfig.baseUrl) !== '' && uploadConfig.token !== '';
}

export function adminGalleryUrl() {
  return adminGalleryUrlOf(uploadConfig);
}

// Reported after the current task, so that a warning raised during start-up is not
// replaced by the first status.
function reportLater(text) {
  Promise.resolve().then(() => setStatus(text));
}

function persistToken(token) {
  if (token === requestedToken) return;
  if (!protectedStorageAvailable()) {
    if (token !== '') reportLater(TOKEN_NOT_STORED_STATUS);
    return;
  }
  requestedToken = token;
  const write = token === '' ? removeUploadToken() : storeUploadToken(token);
  write.catch(() => {
    requestedToken = null;
    setStatus(token === '' ? TOKEN_NOT_REMOVED_STATUS : TOKEN_NOT_STORED_STATUS);
  });
}

function writeStoredRecord(text) {
  try {
    localStorage.setItem(STORAGE_KEY, text);
  } catch {
    // The record stays as it was.
  }
}

export function loadUploadConfig() {
  const kept = protectedStorageAvailable() ? storedUploadToken() : '';
  requestedToken = kept;
  let stored;
  try {
    stored = localStorage.getItem(STORAGE_KEY);
  } catch {
    uploadConfig = emptyUploadConfig();
    return;
  }
  const { config, rewrite, tokenToMove } = parseStoredUploadConfig(stored, kept);
  uploadConfig = config;
  // Until the protected token is known, an old record's token is only used, not moved.
  if (rewrite === null || !uploadTokenKnown()) return;
  if (tokenToMove === '' || !protectedStorageAvailable()) {
    // Nothing to move, or no protected storage: the token leaves the record now and, without
    // protected storage, lives in memory for this run only.
    writeStoredRecord(rewrite);
    if (tokenToMove !== '') persistToken(tokenToMove);
    return;
  }
  // A token left in the record by an earlier run leaves it only once protected storage holds
  // it; when that store fails it stays where it was, and the next start tries again.
  requestedToken = tokenToMove;
  storeUploadToken(tokenToMove).then(() => {
    // Unless the settings were stored meanwhile, which wrote a record without the token.
    if (readStoredRecord() === stored) writeStoredRecord(rewrite);
  }, () => {
    requestedToken = null;
    setStatus(TOKEN_NOT_STORED_STATUS);
  });
}

function readStoredRecord() {
  try {
    return localStorage.getItem(STORAGE_KEY);
  } catch {
    return null;
  }
}

// May throw when local storage refuses the write; uploadConfig already holds the new values.
export function storeUploadConfig(record) {
  tokenDecided = true;
  uploadConfig = cleanUploadConfig(record);
  persistToken(uploadConfig.token);
  localStorage.setItem(STORAGE_KEY, serializeUploadConfig(uploadConfig));
}

// Throws when local storage refuses the removal; then nothing is cleared, neither the record
// in memory nor the protected token, so memory still matches what is stored.
export function clearUploadConfig() {
  localStorage.removeItem(STORAGE_KEY);
  tokenDecided = true;
  uploadConfig = emptyUploadConfig();
  persistToken('');
}

// ---- a token that comes after the start ----

// A store or clear since the page started decides the token; a later answer is stale.
let tokenDecided = false;
// The lookup in flight: {promise, unlock}.
let tokenLookup = null;
// A locked keyring that the user left shut is not asked again before the user's next input.
let unlockRefused = false;

function refuseUnlockUntilNextInput() {
  unlockRefused = true;
  const clear = () => { unlockRefused = false; };
  for (const type of ['pointerdown', 'keydown']) document.addEventListener(type, clear, { once: true, capture: true });
}

// Resolves once the token stored for the user is in uploadConfig, or cannot be. With `unlock`
// (the user acts on the token) a locked keyring may ask the user to open it.
export function ensureUploadToken({ unlock = true } = {}) {
  if (tokenDecided || uploadTokenKnown()) return Promise.resolve();
  const open = unlock && !unlockRefused;
  if (tokenLookup && (tokenLookup.unlock || !open)) return tokenLookup.promise;
  const promise = lookupUploadToken(open).then((values) => {
    if (open && values?.locked) refuseUnlockUntilNextInput();
    if (!tokenDecided && uploadTokenKnown()) loadUploadConfig();
  }, () => {}).finally(() => {
    if (tokenLookup?.promise === promise) tokenLookup = null;
  });
  tokenLookup = { promise, unlock: open };
  return promise;
}

// A token not known at start is fetched without opening a locked keyring; when it completes
// the settings and nothing has been shown since the first status, `configured` is called.
export function awaitLateUploadToken(configured) {
  if (uploadTokenKnown()) return;
  const firstStatus = document.getElementById('status')?.textContent;
  ensureUploadToken({ unlock: false }).then(() => {
    if (isUploadConfigured() && document.getElementById('status')?.textContent === firstStatus) configured();
  });
}

// ---- the panel ----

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
  if (uploadTokenKnown() || tokenDecided) return;
  // The token field gets the stored token once it comes, unless the user typed one meanwhile.
  const shown = byId('uploadTokenInput').value;
  ensureUploadToken().then(() => {
    const input = byId('uploadTokenInput');
    if (!backdrop.hidden && input.value === shown) input.value = uploadConfig.token;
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

export async function openAdminGallery() {
  await ensureUploadToken();
  if (!isUploadConfigured()) {
    setStatus('Set base URL first');
    openSettingsPanel();
    return;
  }
  try {
    await openUrl(adminGalleryUrl());
    setStatus('Admin gallery opened');
  } catch (error) {
    setStatus(`Gallery open failed: ${errorMessage(error)}`);
  }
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
  onClick('testUploadBtn', testUpload);
  onClick('clearSettingsBtn', clearSettings);
}

// The panel's frame and its Save and Test Endpoint buttons.
export function wireSettingsEntries() {
  const backdrop = settingsBackdrop();
  onClick('settingsCloseBtn', closeSettingsPanel);
  closeOnBackdropPress(backdrop, closeSettingsPanel);
  onClick('saveSettingsBtn', saveSettings);
  onClick('testSettingsBtn', testEndpoint);
}
