// The form that uploads and the two endpoint checks send, and how each judges the reply.
// No DOM here: the page module turns these parts into a request.
import { isSet, asText, effectiveGalleryId } from './uploadConfig.js';

// kind: 'upload' | 'ping' (the endpoint check) | 'testUpload'
// The text parts of the form, in the order they are sent; the file part, when the kind
// has one, goes after them.
export function uploadFormFields(kind, record) {
  const fields = [
    ['token', asText(record?.token).trim()],
    ['gallery_id', effectiveGalleryId(record)],
  ];
  const name = asText(record?.galleryName).trim();
  if (name !== '') fields.push(['gallery_name', name]);
  if (kind === 'ping') fields.push(['ping', '1']);
  if (kind === 'testUpload') fields.push(['test_upload', '1'], ['delete_after', '1']);
  return fields;
}

export function uploadFileName(kind, nowMs) {
  const stamp = String(Math.trunc(nowMs));
  return kind === 'testUpload' ? `lumarello-test-${stamp}.png` : `lumarello-${stamp}.png`;
}

// The bytes of a base64 data URL (everything after its first comma).
export function dataUrlToBytes(dataUrl) {
  const text = asText(dataUrl);
  const comma = text.indexOf(',');
  if (comma < 0) throw new Error('Exported image is not a data URL');
  const binary = atob(text.slice(comma + 1));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// A reply body: whether it is JSON, and its keys when the JSON value is an object.
export function readReply(body) {
  let value;
  try {
    value = JSON.parse(body);
  } catch {
    return { json: false, fields: {} };
  }
  const isObject = value !== null && typeof value === 'object' && !Array.isArray(value);
  return { json: true, fields: isObject ? value : {} };
}

// url and error are meant as text; other JSON values are shown as their JSON text.
export function replyText(value) {
  if (typeof value === 'string') return value;
  if (value !== null && typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

// Counts are UTF-16 code units, as the page's strings count them.
function firstChars(text, count) {
  return text.slice(0, count);
}

// The upload looks only at the body. Returns the link, or throws an Error whose message
// is the reason of the refusal.
export function judgeUploadReply(body) {
  const reply = readReply(body);
  if (!reply.json) throw new Error(`Server did not return JSON: ${firstChars(body, 160)}`);
  const { ok, url, error } = reply.fields;
  if (isSet(ok) && isSet(url)) return replyText(url);
  throw new Error(isSet(error) ? replyText(error) : 'Upload failed');
}

// Both endpoint checks: JSON first, then the status code. Returns the passing text, or
// throws an Error whose message is the reason of the failure.
export function judgeTestReply(kind, status, body, endpoint) {
  const reply = readReply(body);
  if (!reply.json) throw new Error(`No JSON returned from ${endpoint}. Response: ${firstChars(body, 180)}`);
  const { ok, url, error, deleted } = reply.fields;
  if (!(status >= 200 && status <= 299 && isSet(ok))) {
    throw new Error(isSet(error) ? replyText(error) : `HTTP ${status}`);
  }
  if (kind !== 'testUpload') return `PASS: ${endpoint}`;
  const where = isSet(url) ? replyText(url) : endpoint;
  return `PASS: test upload OK \u2014 ${where}${isSet(deleted) ? ' \u2014 test file deleted' : ''}`;
}

// The status line shows at most 80 characters of a test result.
export function statusLineText(text) {
  return text.length <= 80 ? text : `${text.slice(0, 80)}\u2026`;
}

// A redirect that was not followed. host is the other host it leads to, or null when the engine
// does not show where it leads. The upload shows the message; the two checks say it shorter.
export class RedirectError extends Error {
  constructor(host) {
    super(host === null ? 'the endpoint redirected to an unknown address' : `the endpoint redirected to another host (${host})`);
    this.name = 'RedirectError';
    this.host = host;
  }
}

// The reason a check failed, after "FAIL: ".
export function checkFailureMessage(error) {
  if (error instanceof RedirectError) return `redirected to ${error.host ?? 'an unknown address'}`;
  return errorMessage(error);
}

// An error's message: an error object's message, else the failure's value as text.
export function errorMessage(error) {
  if (error !== null && typeof error === 'object' && typeof error.message === 'string' && error.message !== '') {
    return error.message;
  }
  return String(error);
}

// An error's full text: the value converted to text whole ("TypeError: Failed to fetch").
export function errorFullText(error) {
  return String(error);
}
