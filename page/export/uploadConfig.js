// The upload settings record and the rules around it: base-address normalising, gallery ids and
// the addresses built from a record. No DOM and no storage access here, so it runs anywhere.

// A value counts as set unless it is missing, false, null, a number equal to zero or ''.
export function isSet(value) {
  if (value === undefined || value === null || value === false || value === '') return false;
  if (typeof value === 'number' && value === 0) return false;
  return true;
}

// Values that are not text are taken as their text form; a missing value is ''.
export function asText(value) {
  if (value === undefined || value === null) return '';
  return typeof value === 'string' ? value : String(value);
}

export function normalizeBaseUrl(value) {
  let url = asText(value).trim();
  if (url === '') return '';
  if (!/^https?:\/\//i.test(url)) url = `https://${url}`;
  url = url.replace(/\/upload\.php(\?[\s\S]*)?$/i, '');
  return url.replace(/\/+$/, '');
}

// count random bytes from the engine's cryptographic source as lower-case hex digits.
export function randomHex(count = 4) {
  const bytes = new Uint8Array(count);
  globalThis.crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0')).join('');
}

export function slugifyGalleryName(name) {
  let text = asText(name);
  if (text === '') text = 'gallery';
  const slug = text.trim().toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 28);
  return slug === '' ? 'gallery' : slug;
}

export function sanitizeGalleryId(id) {
  return asText(id).trim().toLowerCase()
    .replace(/[^a-z0-9_-]+/g, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 64);
}

export function generateGalleryId(name) {
  return `${slugifyGalleryName(name)}-${randomHex(4)}`;
}

// The record's own id when it cleans to something usable, else a new one from its name.
export function effectiveGalleryId(record) {
  const id = sanitizeGalleryId(record?.galleryId);
  if (id !== '') return id;
  return generateGalleryId(isSet(record?.galleryName) ? record.galleryName : 'Lumarello');
}

// The base of every address built from a record. The stored base address keeps its scheme as
// typed, but the opener's scope patterns are "http://*" and "https://*" as written, so a link
// must carry the scheme in lower case to be opened at all.
function linkBase(record) {
  return normalizeBaseUrl(record?.baseUrl).replace(/^https?:/i, (scheme) => scheme.toLowerCase());
}

export function uploadEndpointUrl(record) {
  const base = linkBase(record);
  return base === '' ? '' : `${base}/upload.php`;
}

export function publicGalleryUrl(record) {
  const base = linkBase(record);
  if (base === '') return '';
  return `${base}/?g=${encodeURIComponent(sanitizeGalleryId(record?.galleryId))}`;
}

// The token travels to the backend's gallery page in the query key "token".
export function adminGalleryUrl(record) {
  return `${publicGalleryUrl(record)}&token=${encodeURIComponent(asText(record?.token))}`;
}

export function emptyUploadConfig() {
  return { baseUrl: '', token: '', galleryId: generateGalleryId('Lumarello'), galleryName: '' };
}

// The record as it lives in memory: every field text, cleaned, and the id never empty.
export function cleanUploadConfig(record) {
  return {
    baseUrl: normalizeBaseUrl(record?.baseUrl),
    token: asText(record?.token).trim(),
    galleryId: effectiveGalleryId(record),
    galleryName: asText(record?.galleryName).trim(),
  };
}

// What goes to local storage: everything but the token, which is kept in protected storage.
export function serializeUploadConfig(config) {
  return JSON.stringify({ baseUrl: config.baseUrl, galleryId: config.galleryId, galleryName: config.galleryName });
}

// A stored field is read only when it is text or a number (taken as its text form); anything
// else (true, a list, an object such as {"toString": 1}, which String() cannot convert) counts
// as not set, so a damaged record loads as far as it can and never throws.
function storedField(value) {
  if (typeof value === 'string') return value;
  return typeof value === 'number' && isSet(value) ? String(value) : '';
}

function firstSet(record, keys) {
  for (const key of keys) {
    const text = storedField(record[key]);
    if (text !== '') return text;
  }
  return '';
}

function isPlainObject(value) {
  return value !== null && typeof value === 'object' && !Array.isArray(value);
}

// Reads the stored record (text or null) together with the token from protected storage.
// Returns the record for memory and, when the stored record still carries a token key from
// an earlier run, the record text to write back without it and the token to move.
export function parseStoredUploadConfig(storedText, protectedToken) {
  let stored;
  try {
    stored = JSON.parse(storedText ?? '{}');
  } catch {
    return { config: emptyUploadConfig(), rewrite: null, tokenToMove: '' };
  }
  if (!isPlainObject(stored)) return { config: emptyUploadConfig(), rewrite: null, tokenToMove: '' };

  const base = firstSet(stored, ['baseUrl', 'endpoint']);
  const galleryName = firstSet(stored, ['galleryName', 'gallery_name']).trim();
  let galleryId = sanitizeGalleryId(firstSet(stored, ['galleryId', 'gallery_id']));
  if (galleryId === '') galleryId = generateGalleryId(galleryName === '' ? 'Lumarello' : galleryName);

  const kept = asText(protectedToken).trim();
  const recordToken = storedField(stored.token).trim();
  const token = kept !== '' ? kept : recordToken;

  let rewrite = null;
  let tokenToMove = '';
  if (Object.prototype.hasOwnProperty.call(stored, 'token')) {
    const rest = { ...stored };
    delete rest.token;
    rewrite = JSON.stringify(rest);
    if (kept === '') tokenToMove = recordToken;
  }
  return {
    config: { baseUrl: normalizeBaseUrl(base), token, galleryId, galleryName },
    rewrite,
    tokenToMove,
  };
}
