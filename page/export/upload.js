// Upload to the user's own endpoint, the last link and the clipboard, the admin gallery, and the
// two endpoint checks, whose outcome the settings panel shows. Requests go straight from the web
// engine to the endpoint.
import { editor } from '../editor/state.js';
import { finishActiveText } from '../editor/text.js';
import { FRAME_COLOR, UI_FONT_FAMILIES } from '../editor/style.js';
import { setStatus } from '../base/status.js';
import { exportPngDataUrl } from './export.js';
import { openUrl } from '../bridge.js';
import {
  getUploadConfig, isUploadConfigured, adminGalleryUrl, storeUploadConfig, ensureUploadToken, SETTINGS_NEEDED,
} from './settings.js';
import { uploadEndpointUrl } from './uploadConfig.js';
import {
  uploadFormFields, uploadFileName, dataUrlToBytes, judgeUploadReply, judgeTestReply,
  errorMessage, errorFullText, RedirectError, checkFailureMessage,
} from './uploadProtocol.js';

// The url of the last accepted upload, or '' before the first; memory only.
let lastUploadedLink = '';

export function initUploadState() {
  lastUploadedLink = '';
}

function buildForm(fields, file) {
  const form = new FormData();
  for (const [name, value] of fields) form.append(name, value);
  if (file) form.append('file', file.blob, file.name);
  return form;
}

// Redirects within the endpoint's own origin that are followed before giving up.
const MAX_REDIRECTS = 20;

// Where a redirecting address leads, or null when the engine does not let the page see it. The
// engine hides the target of a redirect it was told not to follow, so this asks again with a
// request that carries nothing of the user's: no token, no picture, no cookies.
async function redirectTarget(url) {
  try {
    const response = await fetch(url, { method: 'GET', credentials: 'omit', cache: 'no-store' });
    return response.redirected ? response.url : null;
  } catch {
    return null;
  }
}

// The whole reply body as UTF-8 text, whatever the status code. The form is never sent on by
// the engine: a redirect within the endpoint's origin is followed here, one to another host is
// a failure, so the token and the picture never reach a host the user did not name.
async function postForm(endpoint, form) {
  const origin = new URL(endpoint).origin;
  let url = endpoint;
  for (let hops = 0; ; hops++) {
    const response = await fetch(url, { method: 'POST', body: form, credentials: 'omit', redirect: 'manual' });
    if (response.type !== 'opaqueredirect') {
      const body = await response.text();
      return { status: response.status, body };
    }
    const target = await redirectTarget(url);
    if (target === null) throw new RedirectError(null);
    if (new URL(target).origin !== origin) throw new RedirectError(new URL(target).host);
    if (hops >= MAX_REDIRECTS) throw new Error('the endpoint redirected too many times');
    url = target;
  }
}

async function writeLinkToClipboard(link, doneText) {
  try {
    await navigator.clipboard.writeText(link);
    setStatus(doneText);
  } catch (error) {
    setStatus(`Link copy failed: ${errorFullText(error)}`);
  }
}

// Resolves with SETTINGS_NEEDED when there are no upload settings to upload with.
export async function uploadImage() {
  finishActiveText();
  if (!editor.baseImage) {
    setStatus('Nothing to upload');
    return;
  }
  // A token still on its way is waited for.
  await ensureUploadToken();
  if (!isUploadConfigured()) {
    setStatus('Upload settings required');
    return SETTINGS_NEEDED;
  }
  setStatus('Uploading...');
  const config = getUploadConfig();
  let link;
  try {
    const bytes = dataUrlToBytes(await exportPngDataUrl());
    const file = { blob: new Blob([bytes], { type: 'image/png' }), name: uploadFileName('upload', Date.now()) };
    const { body } = await postForm(uploadEndpointUrl(config), buildForm(uploadFormFields('upload', config), file));
    link = judgeUploadReply(body);
  } catch (error) {
    setStatus(`Upload failed: ${errorMessage(error)}`);
    return;
  }
  lastUploadedLink = link;
  await writeLinkToClipboard(link, 'Uploaded; link copied');
}

export async function copyUploadedLink() {
  if (lastUploadedLink === '') {
    setStatus('No uploaded link yet');
    return;
  }
  await writeLinkToClipboard(lastUploadedLink, 'Link copied');
}

// The test picture: a small dark tile with a cyan plate reading "VX OK", as PNG bytes.
export function makeTestImage() {
  const canvas = document.createElement('canvas');
  canvas.width = 64;
  canvas.height = 32;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#0b1118';
  ctx.fillRect(0, 0, 64, 32);
  ctx.fillStyle = FRAME_COLOR;
  ctx.fillRect(4, 4, 56, 24);
  ctx.fillStyle = '#0b1118';
  ctx.font = `bold 11px ${UI_FONT_FAMILIES}`;
  ctx.textAlign = 'left';
  ctx.textBaseline = 'alphabetic';
  ctx.fillText('VX OK', 12, 20);
  return new Promise((resolve, reject) => {
    canvas.toBlob((blob) => {
      if (blob) resolve(blob);
      else reject(new Error('Test image could not be encoded'));
    }, 'image/png');
  });
}

// Both checks of a settings record: resolves with the outcome to show, {kind: 'ok' | 'bad', text}.
// A record that passes is stored.
async function checkEndpoint(kind, record) {
  if (record.baseUrl === '' || record.token === '') {
    return { kind: 'bad', text: 'FAIL: Base URL and token are required.' };
  }
  const endpoint = uploadEndpointUrl(record);
  try {
    let file = null;
    if (kind === 'testUpload') file = { blob: await makeTestImage(), name: uploadFileName(kind, Date.now()) };
    const { status, body } = await postForm(endpoint, buildForm(uploadFormFields(kind, record), file));
    const passed = judgeTestReply(kind, status, body, endpoint);
    storeUploadConfig(record);
    return { kind: 'ok', text: passed };
  } catch (error) {
    return { kind: 'bad', text: `FAIL: ${checkFailureMessage(error)}` };
  }
}

export function testEndpoint(record) {
  return checkEndpoint('ping', record);
}

export function testUpload(record) {
  return checkEndpoint('testUpload', record);
}

// The Gallery entry: the admin gallery in the user's browser. Resolves with SETTINGS_NEEDED when
// there are no upload settings to open it with.
export async function openAdminGallery() {
  await ensureUploadToken();
  if (!isUploadConfigured()) {
    setStatus('Set base URL first');
    return SETTINGS_NEEDED;
  }
  try {
    await openUrl(adminGalleryUrl());
    setStatus('Admin gallery opened');
  } catch (error) {
    setStatus(`Gallery open failed: ${errorMessage(error)}`);
  }
}
