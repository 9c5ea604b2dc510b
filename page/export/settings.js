// The upload settings: the in-memory record and its storage (the record in local storage, the
// token in the host's protected storage). The form that edits them is the shell's settings panel.
import { setStatus } from '../base/status.js';
import {
  storedUploadToken, protectedStorageAvailable, storeUploadToken, removeUploadToken,
  uploadTokenKnown, lookupUploadToken,
} from '../bridge.js';
import {
  normalizeBaseUrl, adminGalleryUrl as adminGalleryUrlOf, emptyUploadConfig, cleanUploadConfig,
  serializeUploadConfig, parseStoredUploadConfig,
} from './uploadConfig.js';

export { normalizeBaseUrl } from './uploadConfig.js';

// What an action that needs the upload settings returns when they are not there yet; the shell
// then opens the settings panel.
export const SETTINGS_NEEDED = 'settings needed';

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

// Whether the record's token is settled: known since the start, or decided by a store or clear.
// Until then a lookup may still bring the stored token.
export function uploadTokenSettled() {
  return uploadTokenKnown() || tokenDecided;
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
