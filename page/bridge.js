// The page side of the host bridge. Calls go to the host as {cmd, args} through WebKit's
// script message handler, which answers {ok: true, value} or {ok: false, error}. Host events
// arrive through dispatchHostEvent, called by the host for subscriptions made with listen.

const MAIN_WINDOW = 'main';
const handlers = new Map();
let nextHandlerId = 1;

function transport() {
  const handler = globalThis.webkit?.messageHandlers?.lumarello;
  if (!handler) throw new Error('Host bridge unavailable');
  return handler;
}

// The host's limit on nesting; deeper values would not reach it.
const MAX_DEPTH = 64;
// Bytes (a Uint8Array, Uint8ClampedArray or ArrayBuffer) do not ride in the message: the
// engine's messages would turn a typed array into an object with one member per byte. They are
// handed over ahead, and the host holds them for the call and answers with an id; the call
// carries {[DEPOSIT_KEY]: id} in their place. The program's page process offers
// __lumarelloHandBytes, which passes them in one copy; without it they are posted as the body of
// a request to the page's own address, which the engine copies several times over.
const DEPOSIT_KEY = '__lumarelloDeposit';
const DEPOSIT_PATH = '/.deposit/';

// The value as the host can take it, with the bytes found in it listed in `bytes` and left as
// null for now. Throws the "Invalid message" text for a value that the engine cannot hand over,
// so that the call fails at once instead of never being answered.
function prepare(value, depth, bytes) {
  if (depth > MAX_DEPTH) throw 'Invalid message: values nest too deep';
  if (value instanceof Uint8Array || value instanceof Uint8ClampedArray || value instanceof ArrayBuffer) {
    const slot = { [DEPOSIT_KEY]: null };
    bytes.push({ slot, body: value });
    return slot;
  }
  if (ArrayBuffer.isView(value)) throw 'Invalid message: only Uint8Array, Uint8ClampedArray and ArrayBuffer carry bytes';
  if (typeof value === 'function') throw 'Invalid message: a function cannot be sent';
  if (typeof value === 'symbol' || typeof value === 'bigint') throw `Invalid message: a ${typeof value} cannot be sent`;
  if (value === null || typeof value !== 'object') return value;
  if (Array.isArray(value)) return value.map((item) => prepare(item, depth + 1, bytes));
  const out = {};
  for (const [key, item] of Object.entries(value)) out[key] = prepare(item, depth + 1, bytes);
  return out;
}

// Hands the bytes to the host for the call to cmd; rejects with the host's refusal text.
async function deposit(cmd, body) {
  const hand = globalThis.__lumarelloHandBytes;
  if (typeof hand === 'function') return hand(cmd, body);
  let response;
  try {
    response = await fetch(DEPOSIT_PATH + encodeURIComponent(cmd), {
      method: 'POST', body, cache: 'no-store', credentials: 'omit',
      headers: { 'Content-Type': 'application/octet-stream' },
    });
  } catch (error) {
    throw `Invalid message: the bytes did not reach the host: ${error?.message ?? error}`;
  }
  const text = await response.text();
  if (!response.ok) throw text || `Invalid message: the host refused the bytes (${response.status})`;
  return text;
}

// A long reply text (a screenshot's data URL) can come from the program's page process instead
// of inside the reply, which then names it; the page says it can take it that way.
const TEXT_KEY = '__lumarelloText';

function namedText(value) {
  return value && typeof value === 'object' && Object.keys(value).length === 1 && typeof value[TEXT_KEY] === 'string'
    ? value[TEXT_KEY] : null;
}

// Bytes that a reply hands over (a screenshot's pixels) come from the program's page process
// too; the reply's value names them under one of its keys, and they arrive as a Uint8ClampedArray.
const BYTES_KEY = '__lumarelloBytes';

export function canTakeBytes() {
  return typeof globalThis.__lumarelloTakeBytes === 'function';
}

async function withHandedBytes(value, takeBytes) {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return value;
  const out = { ...value };
  for (const [key, item] of Object.entries(value)) {
    if (item && typeof item === 'object' && Object.keys(item).length === 1 && typeof item[BYTES_KEY] === 'string') {
      out[key] = await takeBytes(item[BYTES_KEY]);
    }
  }
  return out;
}

async function send(handler, message) {
  const take = globalThis.__lumarelloTakeText;
  const takesText = typeof take === 'function';
  const takeBytes = globalThis.__lumarelloTakeBytes;
  const takesBytes = typeof takeBytes === 'function';
  let reply;
  try {
    reply = await handler.postMessage({ ...message, ...(takesText ? { takesText } : {}), ...(takesBytes ? { takesBytes } : {}) });
  } catch (error) {
    throw `Invalid message: ${error?.message ?? error}`;
  }
  if (reply && typeof reply === 'object' && reply.ok === true) {
    const id = takesText ? namedText(reply.value) : null;
    if (id !== null) return take(id);
    return takesBytes ? withHandedBytes(reply.value, takeBytes) : reply.value;
  }
  if (reply && typeof reply === 'object' && 'error' in reply) throw reply.error;
  throw new Error('Malformed reply from host');
}

// The host keeps posted bytes only until it reads the next own command (not "plugin:" or
// "shell:"), and reads those one at a time. So a call with bytes posts them once every own call
// before it is answered, and own calls after it wait until it is answered: no other own call can
// be read between its bytes and itself.
const isOwnCommand = (cmd) => !cmd.startsWith('plugin:') && !cmd.startsWith('shell:');
const ownInFlight = new Set();
let bytesCall = null;

function track(call) {
  const settled = call.then(() => {}, () => {});
  ownInFlight.add(settled);
  settled.then(() => ownInFlight.delete(settled));
  return settled;
}

export function invoke(cmd, args = {}) {
  let handler;
  let message;
  const bytes = [];
  try {
    handler = transport();
  } catch (error) {
    return Promise.reject(error);
  }
  try {
    message = { cmd, args: prepare(args, 1, bytes) };
  } catch (error) {
    return Promise.reject(typeof error === 'string' ? error : `Invalid message: ${error?.message ?? error}`);
  }
  if (!isOwnCommand(cmd)) return send(handler, message);
  let call;
  if (bytes.length > 0) {
    const before = Promise.all([...ownInFlight]);
    call = before.then(async () => {
      // One after another, so the host holds them in the order the call names them.
      for (const { slot, body } of bytes) slot[DEPOSIT_KEY] = await deposit(cmd, body);
      return send(handler, message);
    });
    const settled = track(call);
    bytesCall = settled;
    settled.then(() => {
      if (bytesCall === settled) bytesCall = null;
    });
  } else if (bytesCall) {
    call = bytesCall.then(() => send(handler, message));
    track(call);
  } else {
    call = send(handler, message);
    track(call);
  }
  return call;
}

function dispatchHostEvent(handlerId, event) {
  const handler = handlers.get(handlerId);
  if (handler) handler(event);
}

Object.defineProperty(globalThis, '__lumarelloDispatch', {
  value: dispatchHostEvent,
  configurable: false,
  writable: false,
});

// Subscribes to a named host event; the handler gets {event, payload}.
// Resolves with a function that ends the subscription.
export async function listen(event, handler) {
  const id = nextHandlerId++;
  handlers.set(id, handler);
  try {
    await invoke('plugin:event|listen', { event, target: { kind: 'Any' }, handler: id });
  } catch (error) {
    handlers.delete(id);
    throw error;
  }
  return async () => {
    handlers.delete(id);
    await invoke('plugin:event|unlisten', { event, eventId: id });
  };
}

export const DRAG_DROP_EVENT = 'shell://drag-drop';

// Files dragged from other programs onto the window. The handler gets
// {payload: {type: 'enter'|'over'|'drop'|'leave', paths?: string[], position?: {x, y}}}.
export function onDragDropEvent(handler) {
  return listen(DRAG_DROP_EVENT, handler);
}

function windowCall(operation, extra = {}) {
  return invoke(`plugin:window|${operation}`, { label: MAIN_WINDOW, ...extra });
}

export const currentWindow = {
  label: MAIN_WINDOW,
  show: () => windowCall('show'),
  hide: () => windowCall('hide'),
  maximize: () => windowCall('maximize'),
  unmaximize: () => windowCall('unmaximize'),
  unminimize: () => windowCall('unminimize'),
  setFocus: () => windowCall('set_focus'),
  setAlwaysOnTop: (value) => windowCall('set_always_on_top', { value }),
};

// The save dialog: resolves with the chosen path, or null when cancelled.
// options: {defaultPath?: string, filters?: [{name, extensions: [...]}], title?: string}
export function saveDialog(options = {}) {
  return invoke('plugin:dialog|save', { options });
}

export function openUrl(url) {
  return invoke('plugin:opener|open_url', { url });
}

// The upload token lives in storage protected for the user. The host hands what it knows to
// the local page before any script runs; writing and removing go through the host. The host
// never waits on that storage, so at start the token may still be on its way (`pending`) or
// behind a locked keyring (`locked`); lookupUploadToken then asks for it.
let lookedUp = null;

function protectedValues() {
  return lookedUp ?? globalThis.__lumarelloProtected;
}

export function storedUploadToken() {
  const value = protectedValues()?.uploadToken;
  return typeof value === 'string' ? value : '';
}

export function protectedStorageAvailable() {
  return protectedValues()?.available === true;
}

export function uploadTokenKnown() {
  const values = protectedValues();
  return values !== undefined && values !== null && values.pending !== true;
}

// Resolves once the host knows the token (or knows it cannot have it); with `unlock` a locked
// keyring may ask the user to open it.
export async function lookupUploadToken(unlock) {
  const values = await invoke('shell:secret|lookup', { key: 'uploadToken', unlock });
  if (values && typeof values === 'object') lookedUp = values;
  return values;
}

export function storeUploadToken(token) {
  return invoke('shell:secret|store', { key: 'uploadToken', value: token });
}

export function removeUploadToken() {
  return invoke('shell:secret|remove', { key: 'uploadToken' });
}
