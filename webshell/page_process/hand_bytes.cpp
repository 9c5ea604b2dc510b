// Loaded by the engine into the process that runs the page. It gives the program's own page one
// function, __lumarelloHandBytes(cmd, bytes), which hands a Uint8Array, Uint8ClampedArray or
// ArrayBuffer to the host as a sealed memory file sent with a message to the view, and resolves
// with the id the host holds them under for the page's next call (rejects with the host's
// refusal text). The bytes are read in place and copied once into the file; the engine's other
// roads to the host (script messages, a request body) copy them several times over.
//
// The other way, __lumarelloTakeText(id) resolves with a long reply text that the host sent to
// this process in a sealed memory file ahead of the reply naming it, so that neither the host's
// thread nor the engine's messages convert and copy it on the way.
//
// Bytes that a reply hands over (a screenshot's pixels) come the same way, ahead of the reply:
// __lumarelloTakeBytes(id) resolves with them as a Uint8ClampedArray, copied once from the sealed
// file. The array of the last bytes taken is kept and filled again when the next are as long, so
// a screen-sized picture meets memory that is already the page's instead of fresh pages.
//
// Only the main frame of a document at the program's own address gets the functions; the host
// checks every message again as it checks a call, since this process is the page's.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <JavaScriptCore/JSBase.h>
#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "webshell/page_process/hand_bytes.hpp"
#include "webshell/page_process/held_texts.hpp"
#include "webshell/page_process/page_guards.hpp"
#include "webshell/page_process/sealed_file.hpp"

namespace {

constexpr std::string_view kPageOrigin = "lumarello://localhost/";
constexpr const char* kFunctionName = "__lumarelloHandBytes";
constexpr const char* kTakeTextName = "__lumarelloTakeText";
constexpr const char* kTakeBytesName = "__lumarelloTakeBytes";
// The host takes no more at once; refusing here spares writing the file.
constexpr std::size_t kMaxBytes = webshell::kMaxPageBytes;

struct PageRef {
  WebKitWebExtension* extension;
  guint64 page_id;
};

// A promise's two callbacks, held until one of them is called.
struct Pending {
  JSCValue* resolve;
  JSCValue* reject;
};

Pending* hold(JSCValue* resolve, JSCValue* reject) {
  return new Pending{G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(resolve), JSC_TYPE_VALUE, JSCValue),
                     G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(reject), JSC_TYPE_VALUE, JSCValue)};
}

// Calls the callback with the value and lets both go.
void release(Pending* pending, JSCValue* callback, JSCValue* value) {
  JSCValue* result = jsc_value_function_call(callback, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(pending->resolve);
  g_object_unref(pending->reject);
  delete pending;
}

void settle(Pending* pending, bool ok, const char* text) {
  JSCValue* callback = ok ? pending->resolve : pending->reject;
  JSCValue* value = jsc_value_new_string(jsc_value_get_context(callback), text);
  release(pending, callback, value);
  g_object_unref(value);
}

void reject_now(JSCValue* resolve, JSCValue* reject, const std::string& text) {
  settle(hold(resolve, reject), false, text.c_str());
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (reply == nullptr) {
    std::string text = std::string("Invalid message: the bytes did not reach the host: ") +
                       (error != nullptr ? error->message : "no answer");
    if (error != nullptr) g_error_free(error);
    settle(pending, false, text.c_str());
    return;
  }
  GVariant* answer = webkit_user_message_get_parameters(reply);
  gboolean ok = FALSE;
  const char* text = nullptr;
  if (answer != nullptr && g_variant_is_of_type(answer, G_VARIANT_TYPE("(bs)"))) {
    g_variant_get(answer, "(b&s)", &ok, &text);
    settle(pending, ok != FALSE, text);
  } else {
    settle(pending, false, "Invalid message: the host's answer to the bytes was malformed");
  }
  g_object_unref(reply);
}

void hand_bytes(JSCValue* cmd, JSCValue* bytes, JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  if (!jsc_value_is_string(cmd)) {
    reject_now(resolve, reject, "Invalid message: the bytes must name the command they are for");
    return;
  }
  const std::uint8_t* start = nullptr;
  gsize size = 0;
  if (jsc_value_is_typed_array(bytes)) {
    JSCTypedArrayType type = jsc_value_typed_array_get_type(bytes);
    if (type != JSC_TYPED_ARRAY_UINT8 && type != JSC_TYPED_ARRAY_UINT8_CLAMPED) {
      reject_now(resolve, reject, "Invalid message: only Uint8Array, Uint8ClampedArray and ArrayBuffer carry bytes");
      return;
    }
    gsize length = 0;
    start = static_cast<const std::uint8_t*>(jsc_value_typed_array_get_data(bytes, &length));
    size = length;
  } else if (jsc_value_is_array_buffer(bytes)) {
    start = static_cast<const std::uint8_t*>(jsc_value_array_buffer_get_data(bytes, &size));
  } else {
    reject_now(resolve, reject, "Invalid message: only Uint8Array, Uint8ClampedArray and ArrayBuffer carry bytes");
    return;
  }
  if (size > kMaxBytes) {
    reject_now(resolve, reject, "Invalid message: more than " + std::to_string(kMaxBytes >> 20) + " MiB of bytes");
    return;
  }
  WebKitWebPage* page = webkit_web_extension_get_page(ref->extension, ref->page_id);
  if (page == nullptr) {
    reject_now(resolve, reject, "Invalid message: the page is gone");
    return;
  }
  const int fd = webshell::sealed_memory_file("lumarello-bytes", start, size);
  if (fd < 0) {
    reject_now(resolve, reject,
               std::string("Invalid message: the bytes could not be handed over: ") + std::strerror(errno));
    return;
  }
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);
  char* name = jsc_value_to_string(cmd);
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      webshell::kHandBytesMessage, g_variant_new("(st)", name, static_cast<guint64>(size)), files);
  g_free(name);
  g_object_unref(files);
  auto* pending = hold(resolve, reject);
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending);
}

// ---- long reply texts from the host ----

// How long a text named by a reply may take to arrive; the host sends it before the reply.
constexpr guint kTextArrivalSeconds = 3;

struct Waiting {
  Pending* pending;
  guint timeout;
};

using HeldText = std::shared_ptr<GBytes>;
using webshell::HeldTexts;

// The same budget as the host keeps for bytes handed the other way; a text waits a short while.
constexpr HeldTexts<HeldText>::Limits kTextLimits{kMaxBytes, 1024, std::chrono::seconds(10)};

// Per page: texts that arrived and are not yet taken, and takers whose text has not arrived.
struct PageTexts {
  HeldTexts<HeldText> held{kTextLimits};
  std::map<std::string, Waiting> waiting;
};

std::map<guint64, PageTexts>& texts_of_pages() {
  static std::map<guint64, PageTexts> texts;
  return texts;
}

void resolve_with_text(Pending* pending, GBytes* text) {
  JSCValue* value = jsc_value_new_string_from_bytes(jsc_value_get_context(pending->resolve), text);
  release(pending, pending->resolve, value);
  g_object_unref(value);
}

HeldText hold_text(GBytes* text) { return HeldText(text, g_bytes_unref); }

// While texts are held, they are looked at every second, so that one not taken in time goes even
// when the page asks for nothing more.
guint expiry_source = 0;

void watch_expiry() {
  if (expiry_source != 0) return;
  expiry_source = g_timeout_add_seconds(
      1,
      [](gpointer) -> gboolean {
        bool any = false;
        for (auto& [page, texts] : texts_of_pages()) {
          texts.held.expire(HeldTexts<HeldText>::Clock::now());
          any = any || !texts.held.empty();
        }
        if (any) return G_SOURCE_CONTINUE;
        expiry_source = 0;
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

// A new document drops what the old one did not take.
void forget_texts(guint64 page_id) {
  auto found = texts_of_pages().find(page_id);
  if (found == texts_of_pages().end()) return;
  PageTexts gone = std::move(found->second);
  texts_of_pages().erase(found);
  for (auto& [id, waiting] : gone.waiting) {
    g_source_remove(waiting.timeout);
    settle(waiting.pending, false, "Invalid message: the page changed before the reply text arrived");
  }
}

// The text of a sealed memory file, mapped; null when it is not one.
GBytes* text_of_file(int fd) {
  const std::optional<std::size_t> sealed = webshell::sealed_file_size(fd);
  if (!sealed) return nullptr;
  const std::size_t size = *sealed;
  if (size == 0) return g_bytes_new(nullptr, 0);
  void* mapped = mmap(nullptr, size, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (mapped == MAP_FAILED) return nullptr;
  struct Mapping {
    void* data;
    std::size_t size;
  };
  return g_bytes_new_with_free_func(
      mapped, size,
      [](gpointer p) {
        auto* mapping = static_cast<Mapping*>(p);
        munmap(mapping->data, mapping->size);
        delete mapping;
      },
      new Mapping{mapped, size});
}

// ---- bytes that a reply hands over ----

// Takers waiting for what the host sends ahead of a reply, by page and by name.
using WaitingOf = std::map<std::string, Waiting>& (*)(guint64 page_id);

struct Overdue {
  guint64 page_id;
  std::string id;
  WaitingOf waiting_of;
  const char* text;
};

// Gives the taker up with the text once kTextArrivalSeconds have passed without an arrival;
// answers the timer to remove when it does arrive.
guint give_up_later(guint64 page_id, const std::string& id, WaitingOf waiting_of, const char* text) {
  return g_timeout_add_seconds_full(
      G_PRIORITY_DEFAULT, kTextArrivalSeconds,
      [](gpointer p) -> gboolean {
        auto* overdue = static_cast<Overdue*>(p);
        auto& waiting = overdue->waiting_of(overdue->page_id);
        auto found = waiting.find(overdue->id);
        if (found != waiting.end()) {
          Pending* late = found->second.pending;
          waiting.erase(found);
          settle(late, false, overdue->text);
        }
        return G_SOURCE_REMOVE;
      },
      new Overdue{page_id, id, waiting_of, text}, [](gpointer p) { delete static_cast<Overdue*>(p); });
}

// Per page: the bytes that arrived and are not yet taken, takers whose bytes have not arrived
// (each reply names its own), and the array last handed to the page, for reuse.
struct PageBytes {
  std::map<std::string, GBytes*> held;
  std::map<std::string, Waiting> waiting;
  JSCValue* reused = nullptr;
};

std::map<guint64, PageBytes>& bytes_of_pages() {
  static std::map<guint64, PageBytes> bytes;
  return bytes;
}

void forget_bytes(guint64 page_id) {
  auto found = bytes_of_pages().find(page_id);
  if (found == bytes_of_pages().end()) return;
  PageBytes gone = std::move(found->second);
  bytes_of_pages().erase(found);
  for (auto& [id, held] : gone.held) g_bytes_unref(held);
  for (auto& [id, waiting] : gone.waiting) {
    g_source_remove(waiting.timeout);
    settle(waiting.pending, false, "Invalid message: the page changed before the bytes arrived");
  }
  if (gone.reused != nullptr) g_object_unref(gone.reused);
}

// Copies the bytes into the page's array (the last one again when it is as long) and resolves.
void deliver_bytes(PageBytes& page_bytes, Pending* pending, GBytes* bytes) {
  gsize size = 0;
  const void* from = g_bytes_get_data(bytes, &size);
  JSCContext* context = jsc_value_get_context(pending->resolve);
  gsize reused_length = 0;
  if (page_bytes.reused != nullptr) jsc_value_typed_array_get_data(page_bytes.reused, &reused_length);
  if (page_bytes.reused == nullptr || reused_length != size || jsc_value_get_context(page_bytes.reused) != context) {
    if (page_bytes.reused != nullptr) g_object_unref(page_bytes.reused);
    page_bytes.reused = jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8_CLAMPED, size);
  }
  gsize length = 0;
  void* to = jsc_value_typed_array_get_data(page_bytes.reused, &length);
  if (to == nullptr || length != size) {
    settle(pending, false, "Invalid message: no room for the bytes");
    return;
  }
  if (size > 0) std::memcpy(to, from, size);
  release(pending, pending->resolve, page_bytes.reused);
}

void hold_reply_bytes(guint64 page_id, WebKitUserMessage* message) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* files = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || files == nullptr ||
      g_unix_fd_list_get_length(files) != 1) {
    return;
  }
  const char* id = nullptr;
  g_variant_get(parameters, "(&s)", &id);
  const int fd = g_unix_fd_list_get(files, 0, nullptr);
  if (fd < 0) return;
  GBytes* bytes = text_of_file(fd);
  close(fd);
  if (bytes == nullptr) return;
  PageBytes& page_bytes = bytes_of_pages()[page_id];
  if (auto waiting = page_bytes.waiting.find(id); waiting != page_bytes.waiting.end()) {
    Waiting taker = waiting->second;
    page_bytes.waiting.erase(waiting);
    g_source_remove(taker.timeout);
    deliver_bytes(page_bytes, taker.pending, bytes);
    g_bytes_unref(bytes);
    return;
  }
  if (auto old = page_bytes.held.find(id); old != page_bytes.held.end()) g_bytes_unref(old->second);
  page_bytes.held[id] = bytes;
}

// The id a take names: a text, or a refusal with the given words (and no id).
std::optional<std::string> taken_id(JSCValue* id_value, JSCValue* resolve, JSCValue* reject, const char* refusal) {
  if (!jsc_value_is_string(id_value)) {
    reject_now(resolve, reject, refusal);
    return std::nullopt;
  }
  char* raw = jsc_value_to_string(id_value);
  std::string id = raw;
  g_free(raw);
  return id;
}

void take_bytes(JSCValue* id_value, JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  const std::optional<std::string> named = taken_id(id_value, resolve, reject,
                                                    "Invalid message: bytes are named by a text");
  if (!named) return;
  const std::string& id = *named;
  Pending* pending = hold(resolve, reject);
  PageBytes& page_bytes = bytes_of_pages()[ref->page_id];
  if (auto held = page_bytes.held.find(id); held != page_bytes.held.end()) {
    GBytes* bytes = held->second;
    page_bytes.held.erase(held);
    deliver_bytes(page_bytes, pending, bytes);
    g_bytes_unref(bytes);
    return;
  }
  if (page_bytes.waiting.contains(id)) {
    settle(pending, false, "Invalid message: those bytes are already being taken");
    return;
  }
  const guint timeout = give_up_later(
      ref->page_id, id,
      [](guint64 page_id) -> std::map<std::string, Waiting>& { return bytes_of_pages()[page_id].waiting; },
      "Invalid message: the bytes did not arrive");
  page_bytes.waiting[id] = Waiting{pending, timeout};
}

// The window is in the tray: the kept array goes, the engine is told that a large graph of
// objects was let go (it collects sooner than it would on its own), and the heap's free memory,
// where closed stages and crops left their canvases, goes back to the system instead of waiting
// for the next capture.
void let_go(WebKitWebPage* page) {
  auto found = bytes_of_pages().find(webkit_web_page_get_id(page));
  if (found != bytes_of_pages().end() && found->second.reused != nullptr) {
    g_object_unref(found->second.reused);
    found->second.reused = nullptr;
  }
  // The only way this engine's API offers to a script context's collector.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSGlobalContextRef context = webkit_frame_get_javascript_global_context(webkit_web_page_get_main_frame(page));
  G_GNUC_END_IGNORE_DEPRECATIONS
  if (context != nullptr) JSGarbageCollect(context);
  malloc_trim(0);
}

gboolean on_page_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  if (g_strcmp0(webkit_user_message_get_name(message), webshell::kLetGoMessage) == 0) {
    let_go(page);
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), webshell::kHandReplyBytesMessage) == 0) {
    hold_reply_bytes(webkit_web_page_get_id(page), message);
    return TRUE;
  }
  if (g_strcmp0(webkit_user_message_get_name(message), webshell::kHandTextMessage) != 0) return FALSE;
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* files = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(s)")) || files == nullptr ||
      g_unix_fd_list_get_length(files) != 1) {
    return TRUE;
  }
  const char* id = nullptr;
  g_variant_get(parameters, "(&s)", &id);
  const int fd = g_unix_fd_list_get(files, 0, nullptr);
  if (fd < 0) return TRUE;
  GBytes* text = text_of_file(fd);
  close(fd);
  if (text == nullptr) return TRUE;
  const std::size_t size = g_bytes_get_size(text);
  PageTexts& texts = texts_of_pages()[webkit_web_page_get_id(page)];
  auto waiting = texts.waiting.find(id);
  if (waiting != texts.waiting.end()) {
    Waiting taker = waiting->second;
    texts.waiting.erase(waiting);
    g_source_remove(taker.timeout);
    resolve_with_text(taker.pending, text);
    g_bytes_unref(text);
    return TRUE;
  }
  if (texts.held.put(id, hold_text(text), size, HeldTexts<HeldText>::Clock::now())) watch_expiry();
  return TRUE;
}

void take_text(JSCValue* id_value, JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* ref = static_cast<PageRef*>(data);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  const std::optional<std::string> named = taken_id(id_value, resolve, reject,
                                                    "Invalid message: a reply text is named by a text");
  if (!named) return;
  const std::string& id = *named;
  auto* pending = hold(resolve, reject);
  PageTexts& texts = texts_of_pages()[ref->page_id];
  HeldTexts<HeldText>::Taken taken = texts.held.take(id, HeldTexts<HeldText>::Clock::now());
  if (taken.text) {
    resolve_with_text(pending, taken.text->get());
    return;
  }
  if (!taken.refusal.empty()) {
    settle(pending, false, taken.refusal.c_str());
    return;
  }
  if (texts.waiting.contains(id)) {
    settle(pending, false, "Invalid message: that reply text is already being taken");
    return;
  }
  const guint timeout = give_up_later(
      ref->page_id, id,
      [](guint64 page_id) -> std::map<std::string, Waiting>& { return texts_of_pages()[page_id].waiting; },
      "Invalid message: the reply text did not arrive");
  texts.waiting[id] = Waiting{pending, timeout};
}

// ---- the page's functions ----

// The page sees a function that answers a promise; the native part takes the promise's two
// callbacks. Neither can be replaced by the page's own scripts.
// A command name that holds a NUL or a lone surrogate is refused here, as the bridge refuses it:
// the conversion to the message's text would cut the name there. Hand-overs are counted as the
// host counts what it holds (those waiting for its answer and those it holds since the page's
// last own call, which drops them), so that a page flooding the road is refused here rather than
// costing the host a message each; the host's own count still decides. The checks are taken
// before the page's scripts run, so the page cannot change them. Gives the page's function and the
// one the message guard calls with each command name posted.
constexpr const char* kHandWrapper = R"js(
(function (native, limit, full) {
  const apply = Reflect.apply;
  const isWellFormed = String.prototype.isWellFormed;
  const indexOf = String.prototype.indexOf;
  const startsWith = String.prototype.startsWith;
  const whole = (name) => typeof name !== 'string' || (apply(isWellFormed, name, []) && apply(indexOf, name, ['\0']) < 0);
  let counted = 0;
  const hand = function (first, second) {
    return new Promise(function (resolve, reject) {
      if (!whole(first)) return reject('Invalid message: the command name holds a NUL or a lone surrogate');
      if (counted >= limit) return reject(full);
      counted++;
      native(first, second, resolve, function (why) {
        if (counted > 0) counted--;
        reject(why);
      });
    });
  };
  const posted = function (cmd) {
    if (typeof cmd === 'string' && !apply(startsWith, cmd, ['plugin:']) && !apply(startsWith, cmd, ['shell:'])) counted = 0;
  };
  return [hand, posted];
}))js";
constexpr const char* kWrapperOfOne = R"js(
(function (native) {
  return function (first) {
    return new Promise(function (resolve, reject) { native(first, resolve, reject); });
  };
}))js";

void define_value(JSCContext* context, const char* name, JSCValue* value) {
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, name, JSC_VALUE_PROPERTY_ENUMERABLE, value);
  g_object_unref(global);
}

// Defines name on the global object as the promise-answering wrapper of native; neither can be
// replaced or removed by the page.
void define_function(JSCContext* context, const char* name, const char* wrapper_source, JSCValue* native) {
  JSCValue* wrapper = jsc_context_evaluate(context, wrapper_source, -1);
  JSCValue* function = jsc_value_function_call(wrapper, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  define_value(context, name, function);
  g_object_unref(function);
  g_object_unref(wrapper);
}

// Defines the page's hand-over function; answers the function the message guard is to call with
// each command name posted.
JSCValue* define_hand_over(JSCContext* context, JSCValue* native) {
  const std::string full = "Invalid message: more than " + std::to_string(webshell::kMaxHeldDeposits) +
                           " deposits of bytes held for the next call";
  JSCValue* wrapper = jsc_context_evaluate(context, kHandWrapper, -1);
  JSCValue* made = jsc_value_function_call(wrapper, JSC_TYPE_VALUE, native, G_TYPE_UINT,
                                           static_cast<guint>(webshell::kMaxHeldDeposits), G_TYPE_STRING, full.c_str(),
                                           G_TYPE_NONE);
  JSCValue* hand = jsc_value_object_get_property_at_index(made, 0);
  JSCValue* posted = jsc_value_object_get_property_at_index(made, 1);
  define_value(context, kFunctionName, hand);
  g_object_unref(hand);
  g_object_unref(made);
  g_object_unref(wrapper);
  return posted;
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  const char* uri = webkit_frame_get_uri(frame);
  const bool own_page = uri != nullptr && std::string_view(uri).starts_with(kPageOrigin);
  const guint64 page_id = webkit_web_page_get_id(page);
  auto* extension = static_cast<WebKitWebExtension*>(data);
  auto forget = [](gpointer p) { delete static_cast<PageRef*>(p); };
  if (webkit_frame_is_main_frame(frame)) {  // a new document
    forget_texts(page_id);
    forget_bytes(page_id);
  }
  if (!webkit_frame_is_main_frame(frame) || !own_page) {
    webshell::guard_page_messages(context, nullptr);
    if (own_page) webshell::guard_posted_bodies(context);
    g_object_unref(context);
    return;
  }
  JSCValue* hand = jsc_value_new_function(context, nullptr, G_CALLBACK(hand_bytes), new PageRef{extension, page_id},
                                          forget, G_TYPE_NONE, 4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE,
                                          JSC_TYPE_VALUE);
  JSCValue* posted = define_hand_over(context, hand);
  g_object_unref(hand);
  webshell::guard_page_messages(context, posted);
  g_object_unref(posted);
  webshell::guard_posted_bodies(context);
  JSCValue* take = jsc_value_new_function(context, nullptr, G_CALLBACK(take_text), new PageRef{extension, page_id},
                                          forget, G_TYPE_NONE, 3, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  define_function(context, kTakeTextName, kWrapperOfOne, take);
  g_object_unref(take);
  JSCValue* take_reply_bytes = jsc_value_new_function(context, nullptr, G_CALLBACK(take_bytes),
                                                      new PageRef{extension, page_id}, forget, G_TYPE_NONE, 3,
                                                      JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  define_function(context, kTakeBytesName, kWrapperOfOne, take_reply_bytes);
  g_object_unref(take_reply_bytes);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   extension);
  g_signal_connect(extension, "page-created", G_CALLBACK(+[](WebKitWebExtension*, WebKitWebPage* page, gpointer) {
                     g_signal_connect(page, "user-message-received", G_CALLBACK(on_page_message), nullptr);
                   }),
                   nullptr);
}
