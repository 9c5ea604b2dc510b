/*
 * Installs two scripts into a frame's JavaScript context. The message guard wraps the bridge
 * handler's postMessage so that a message that holds bytes, has too many values or nests too deep
 * gets a resolved {ok: false, error} promise and never reaches the host. The body guard replaces
 * fetch and XMLHttpRequest's open and send so that bodies posted to the program's own origin are
 * read into plain bytes first. Each script is a function expression that run_guard evaluates and
 * then calls once. Both define their replacements as non-writable and non-configurable, so page
 * scripts that run later cannot put the engine's originals back.
 */
#include "webshell/page_process/page_guards.hpp"

namespace webshell {

namespace {

// As many values as the host reads from a call's arguments (with the message, its name and its
// flag around them), and as deep.
constexpr int kMaxValues = 100'000 + 3;
// The message guard gives the message depth 0 and each property one more level, so a value 65
// levels down is refused. A value is counted before its object is checked against the seen set, so
// an object named twice counts twice but is walked once, and a cycle cannot loop forever. The
// refusal text reports maxValues - 3, which is 100,000.
constexpr int kMaxDepth = 64;

// Everything these scripts use is taken when the frame's window is made, before any of the page's
// scripts run, so a page cannot change what they call.
constexpr const char* kMessageGuard = R"js(
(function (maxValues, maxDepth, posted) {
  const handler = globalThis.webkit?.messageHandlers?.lumarello;
  if (!handler) return;
  const prototype = Object.getPrototypeOf(handler);
  const post = prototype.postMessage;
  const apply = Reflect.apply;
  const keys = Object.keys;
  const create = Object.create;
  const isView = ArrayBuffer.isView;
  const bufferLength = Object.getOwnPropertyDescriptor(ArrayBuffer.prototype, 'byteLength').get;
  const Seen = WeakSet;
  const seenHas = WeakSet.prototype.has;
  const seenAdd = WeakSet.prototype.add;
  const answer = Promise.resolve.bind(Promise);
  const isBuffer = (value) => {
    try {
      apply(bufferLength, value, []);
      return true;
    } catch {
      return false;
    }
  };
  // Why the message is refused, or null. Each object is looked at once, however often it is named.
  const refusal = (message) => {
    const seen = new Seen();
    let values = 0;
    const walk = (value, depth) => {
      if (++values > maxValues) return `more than ${maxValues - 3} values`;
      if (depth > maxDepth) return 'values nest too deep';
      if (value === null || typeof value !== 'object') return null;
      if (apply(seenHas, seen, [value])) return null;
      apply(seenAdd, seen, [value]);
      if (isView(value) || isBuffer(value)) return 'bytes (a typed array or an ArrayBuffer) cannot be sent in a message';
      const names = keys(value);
      for (let i = 0; i < names.length; i++) {
        const why = walk(value[names[i]], depth + 1);
        if (why !== null) return why;
      }
      return null;
    };
    return walk(message, 0);
  };
  Object.defineProperty(prototype, 'postMessage', {
    value: function postMessage(message) {
      const why = refusal(message);
      if (why !== null) return answer({ ok: false, error: `Invalid message: ${why}` });
      if (posted !== null && message !== null && typeof message === 'object') posted(message.cmd);
      return apply(post, this, arguments);
    },
    writable: false,
    enumerable: true,
    configurable: false,
  });
}))js";

// fetch with a string address goes straight through when it has no init, or when init's body is
// one the engine sends as bytes. That body is read once and pinned onto a copy of init made with
// Object.create. Any other call builds a Request. Only a request to the lumarello origin whose
// method is not GET or HEAD has its body read from a clone into an ArrayBuffer and is sent again.
// In send, a Blob or FormData body bound for that origin goes through a Response to bytes, which
// keeps its Content-Type. If that fails, the request is aborted.
constexpr const char* kBodyGuard = R"js(
(function () {
  const origin = 'lumarello://localhost/';
  const apply = Reflect.apply;
  const startsWith = String.prototype.startsWith;
  const ours = (url) => typeof url === 'string' && apply(startsWith, url, [origin]);
  const getter = (prototype, name) => Object.getOwnPropertyDescriptor(prototype, name).get;
  const define = (object, name, value) => Object.defineProperty(object, name, { value, writable: false, enumerable: true, configurable: false });
  const Req = Request;
  const Resp = Response;
  const fetchNow = fetch;
  const requestUrl = getter(Req.prototype, 'url');
  const requestMethod = getter(Req.prototype, 'method');
  const requestClone = Req.prototype.clone;
  const requestBytes = Req.prototype.arrayBuffer;
  const responseBytes = Resp.prototype.arrayBuffer;
  const responseHeaders = getter(Resp.prototype, 'headers');
  const headersGet = Headers.prototype.get;
  const blobSize = getter(Blob.prototype, 'size');
  const formDataHas = FormData.prototype.has;
  const Url = URL;
  const urlHref = getter(Url.prototype, 'href');
  const Targets = WeakMap;
  const targetGet = WeakMap.prototype.get;
  const targetSet = WeakMap.prototype.set;
  const fail = Promise.reject.bind(Promise);
  const is = (check, value, args) => {
    try {
      apply(check, value, args);
      return true;
    } catch {
      return false;
    }
  };
  const needsReading = (body) => body !== null && typeof body === 'object' && (is(blobSize, body, []) || is(formDataHas, body, ['']));

  const create = Object.create;
  const isView = ArrayBuffer.isView;
  const bufferLength = getter(ArrayBuffer.prototype, 'byteLength');
  const paramsHas = URLSearchParams.prototype.has;
  // Bodies the engine sends as the bytes they hold go out as they are, uncopied.
  const plain = (body) => body === undefined || body === null || typeof body === 'string' || isView(body) ||
    is(bufferLength, body, []) || is(paramsHas, body, ['']);

  define(globalThis, 'fetch', function fetch(input, init) {
    if (typeof input === 'string' && (init === undefined || init === null)) return apply(fetchNow, globalThis, [input]);
    if (typeof input === 'string' && typeof init === 'object') {
      // Read once: the engine reads the body the page handed it, not one a getter gives later.
      const body = init.body;
      if (plain(body)) return apply(fetchNow, globalThis, [input, create(init, { body: { value: body } })]);
    }
    let request;
    try {
      request = new Req(input, init);
    } catch (error) {
      return fail(error);
    }
    const method = apply(requestMethod, request, []);
    if (!ours(apply(requestUrl, request, [])) || method === 'GET' || method === 'HEAD') return apply(fetchNow, globalThis, [request]);
    return (async () => {
      let bytes;
      try {
        bytes = await apply(requestBytes, apply(requestClone, request, []), []);
      } catch (error) {
        throw new TypeError(`Bytes not allowed: the body could not be read as bytes (${error?.message ?? error})`);
      }
      return apply(fetchNow, globalThis, [new Req(request, { body: bytes })]);
    })();
  });

  const xhr = XMLHttpRequest.prototype;
  const open = xhr.open;
  const send = xhr.send;
  const setHeader = xhr.setRequestHeader;
  const abort = xhr.abort;
  const targets = new Targets();
  define(xhr, 'open', function open_(method, url, async) {
    let href = null;
    try {
      href = apply(urlHref, new Url(url, document.baseURI), []);
    } catch {
      // The engine's own open reports the address.
    }
    apply(targetSet, targets, [this, { href, async: arguments.length < 3 || Boolean(async) }]);
    return apply(open, this, arguments);
  });
  define(xhr, 'send', function send_(body) {
    const target = apply(targetGet, targets, [this]);
    if (!target || !ours(target.href) || !needsReading(body)) return apply(send, this, arguments);
    if (!target.async) throw new TypeError('Bytes not allowed: a synchronous request to the page\'s address cannot carry a Blob or FormData');
    const request = this;
    (async () => {
      try {
        const response = new Resp(body);
        const type = apply(headersGet, apply(responseHeaders, response, []), ['Content-Type']);
        const bytes = await apply(responseBytes, response, []);
        if (type !== null) apply(setHeader, request, ['Content-Type', type]);
        apply(send, request, [bytes]);
      } catch {
        apply(abort, request, []);
      }
    })();
  });
}))js";

// Evaluates the source to a function and calls it once. with_limits picks the message guard's
// arguments (value limit, depth limit, then the callback or JavaScript null); otherwise the
// function is called with no arguments. Every reference taken here is released before returning.
void run_guard(JSCContext* context, const char* source, JSCValue* posted, bool with_limits) {
  JSCValue* guard = jsc_context_evaluate(context, source, -1);
  if (guard == nullptr) return;
  // The null is made in every case so that, when no callback is given, the guard receives
  // JavaScript null and its `posted !== null` test skips the per-message report.
  JSCValue* none = jsc_value_new_null(context);
  // jsc_value_function_call takes type and value pairs and is ended by G_TYPE_NONE; the limits go
  // as G_TYPE_INT and the callback as a JSCValue.
  JSCValue* result = with_limits
                         ? jsc_value_function_call(guard, G_TYPE_INT, kMaxValues, G_TYPE_INT, kMaxDepth, JSC_TYPE_VALUE,
                                                   posted != nullptr ? posted : none, G_TYPE_NONE)
                         : jsc_value_function_call(guard, G_TYPE_NONE);
  g_object_unref(none);
  // The guards return nothing the caller uses; a result, when there is one, is only released.
  if (result != nullptr) g_object_unref(result);
  g_object_unref(guard);
  // A frame whose window lacks what a guard needs (no bridge handler, no fetch) is left as it is.
  jsc_context_clear_exception(context);
}

}  // namespace

// The message guard gets both limits; when posted is null, no command names are reported.
void guard_page_messages(JSCContext* context, JSCValue* posted) { run_guard(context, kMessageGuard, posted, true); }

// The body guard takes no arguments, so neither the limits nor a callback are passed.
void guard_posted_bodies(JSCContext* context) { run_guard(context, kBodyGuard, nullptr, false); }

}  // namespace webshell
