// Loaded by the engine into the process that runs the page. It gives the program's own page one
// function, __lumarelloHandBytes(cmd, bytes), which hands a Uint8Array, Uint8ClampedArray or
// ArrayBuffer to the host as a sealed memory file sent with a message to the view, and resolves
// with the id the host holds them under for the page's next call (rejects with the host's
// refusal text). The bytes are read in place and copied once into the file; the engine's other
// roads to the host (script messages, a request body) copy them several times over.
//
// Only the main frame of a document at the program's own address gets the function; the host
// checks every message again as it checks a call, since this process is the page's.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include <gio/gunixfdlist.h>
#include <webkit2/webkit-web-extension.h>

#include "webshell/page_process/hand_bytes.hpp"

namespace {

constexpr std::string_view kPageOrigin = "lumarello://localhost/";
constexpr const char* kFunctionName = "__lumarelloHandBytes";
// The host takes no more at once; refusing here spares writing the file.
constexpr std::size_t kMaxBytes = std::size_t{128} << 20;

struct PageRef {
  WebKitWebExtension* extension;
  guint64 page_id;
};

struct Pending {
  JSCValue* resolve;
  JSCValue* reject;
};

void settle(Pending* pending, bool ok, const char* text) {
  JSCValue* callback = ok ? pending->resolve : pending->reject;
  JSCValue* result = jsc_value_function_call(callback, G_TYPE_STRING, text, G_TYPE_NONE);
  if (result != nullptr) g_object_unref(result);
  g_object_unref(pending->resolve);
  g_object_unref(pending->reject);
  delete pending;
}

void reject_now(JSCValue* resolve, JSCValue* reject, const std::string& text) {
  settle(new Pending{G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(resolve), JSC_TYPE_VALUE, JSCValue),
                     G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(reject), JSC_TYPE_VALUE, JSCValue)},
         false, text.c_str());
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

// A sealed memory file holding the bytes, or -1 with the reason.
int sealed_file_of(const std::uint8_t* data, std::size_t size, std::string& fault) {
  int fd = memfd_create("lumarello-bytes", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    fault = std::string("Invalid message: the bytes could not be handed over: ") + std::strerror(errno);
    return -1;
  }
  std::size_t done = 0;
  while (done < size) {
    ssize_t wrote = write(fd, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      fault = std::string("Invalid message: the bytes could not be handed over: ") + std::strerror(errno);
      close(fd);
      return -1;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    fault = std::string("Invalid message: the bytes could not be sealed: ") + std::strerror(errno);
    close(fd);
    return -1;
  }
  return fd;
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
  std::string fault;
  int fd = sealed_file_of(start, size, fault);
  if (fd < 0) {
    reject_now(resolve, reject, fault);
    return;
  }
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);
  char* name = jsc_value_to_string(cmd);
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
      webshell::kHandBytesMessage, g_variant_new("(st)", name, static_cast<guint64>(size)), files);
  g_free(name);
  g_object_unref(files);
  auto* pending = new Pending{G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(resolve), JSC_TYPE_VALUE, JSCValue),
                              G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(reject), JSC_TYPE_VALUE, JSCValue)};
  webkit_web_page_send_message_to_view(page, message, nullptr, on_reply, pending);
}

// The page sees a function that answers a promise; the native part takes the promise's two
// callbacks. Neither can be replaced by the page's own scripts.
constexpr const char* kWrapper = R"js(
(function (native) {
  return function (cmd, bytes) {
    return new Promise(function (resolve, reject) { native(cmd, bytes, resolve, reject); });
  };
}))js";

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer data) {
  if (!webkit_frame_is_main_frame(frame)) return;
  const char* uri = webkit_frame_get_uri(frame);
  if (uri == nullptr || !std::string_view(uri).starts_with(kPageOrigin)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  auto* ref = new PageRef{static_cast<WebKitWebExtension*>(data), webkit_web_page_get_id(page)};
  JSCValue* native = jsc_value_new_function(
      context, nullptr, G_CALLBACK(hand_bytes), ref, [](gpointer p) { delete static_cast<PageRef*>(p); }, G_TYPE_NONE,
      4, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
  JSCValue* wrapper = jsc_context_evaluate(context, kWrapper, -1);
  JSCValue* function = jsc_value_function_call(wrapper, JSC_TYPE_VALUE, native, G_TYPE_NONE);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, kFunctionName, JSC_VALUE_PROPERTY_ENUMERABLE, function);
  g_object_unref(global);
  g_object_unref(function);
  g_object_unref(wrapper);
  g_object_unref(native);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   extension);
}
