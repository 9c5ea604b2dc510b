// The page bridge's transport: script messages from a window's page become calls, handled one at
// a time in the order they came, and each call is answered exactly once.
//
// A message is read only as far as each step needs: the command name first, then the caller is
// checked, and only a permitted call's arguments are converted, within a budget of nodes and
// bytes. Texts are read whole; a NUL or a lone surrogate refuses the message instead of cutting it.
//
// Replies must be values of the engine's own reply context (the context the engine hands the
// messages in), because the engine reads a reply value there as soon as it is returned and copies
// it; after that nothing of ours is needed. The engine swaps that context for a new one after it
// has been idle a while, so a call answered later asks the engine for a value of its current
// context first (a no-op evaluation whose result lives there) and builds the reply in that.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <deque>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include <gio/gunixfdlist.h>

#include "webshell/gtk/state.hpp"
#include "webshell/large_pages.hpp"
#include "webshell/page_process/hand_bytes.hpp"
#include "webshell/page_process/sealed_file.hpp"

namespace webshell {

namespace {

// Deeper than any call the page makes, shallow enough for the stack; a cyclic value ends here.
constexpr int kMaxMessageDepth = 64;
// Enough for a 5K screenshot as a data URL (or as RGBA pixels) and for any call the page makes;
// a message beyond either limit is refused before it is expanded further.
constexpr std::size_t kMaxMessageNodes = 100'000;
constexpr std::size_t kMaxMessageBytes = kMaxPageBytes;

// The page side of the bridge carries bytes (a Uint8Array, Uint8ClampedArray or ArrayBuffer) as
// an object with this one key and a text of characters U+0000..U+00FF, one per byte: the
// engine's messages turn a typed array into an object of numbered members, one node per byte.
constexpr const char* kBytesKey = "__lumarelloBytes";

struct QueuedCall {
  JSCValue* message = nullptr;
  WebKitScriptMessageReply* reply = nullptr;
};

}  // namespace

// A window's page calls: those waiting their turn, and whether an own command is still open.
struct PageCallQueue {
  ShellState* state = nullptr;
  WindowRecord* window = nullptr;
  std::deque<QueuedCall> waiting;
  bool busy = false;
  guint drain_source = 0;

  ~PageCallQueue() {
    if (drain_source != 0) g_source_remove(drain_source);
    for (QueuedCall& call : waiting) {
      g_object_unref(call.message);
      webkit_script_message_reply_unref(call.reply);
    }
  }
};

namespace {

// ---- replies ----

JSCValue* reply_value(JSCContext* context, const CommandOutcome& outcome) {
  JSCValue* body = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* ok = jsc_value_new_boolean(context, outcome.ok);
  jsc_value_object_set_property(body, "ok", ok);
  g_object_unref(ok);
  JSCValue* value = nullptr;
  if (!outcome.ok) {
    value = jsc_value_new_string(context, outcome.error.c_str());
  } else if (outcome.value.is_string()) {
    // Large texts (data URLs) go over as they are, without a JSON round trip.
    value = jsc_value_new_string(context, outcome.value.get_ref<const std::string&>().c_str());
  } else {
    std::string json = outcome.value.dump(-1, ' ', false, Json::error_handler_t::replace);
    value = jsc_value_new_from_json(context, json.c_str());
  }
  jsc_value_object_set_property(body, outcome.ok ? "value" : "error", value);
  g_object_unref(value);
  return body;
}

// Returns the reply now, in a context that is the engine's current one.
void send_reply(WebKitScriptMessageReply* reply, JSCContext* context, const CommandOutcome& outcome) {
  JSCValue* body = reply_value(context, outcome);
  webkit_script_message_reply_return_value(reply, body);
  // The engine has copied the value; the context's collector frees it from here on.
  g_object_unref(body);
}

struct LateReply {
  WebKitScriptMessageReply* reply;
  CommandOutcome outcome;
};

void on_reply_context(GObject* source, GAsyncResult* result, gpointer data) {
  auto* late = static_cast<LateReply*>(data);
  JSCValue* probe = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
  // Without it the view or its page is gone; the engine then answers the call on its own.
  if (probe != nullptr) {
    send_reply(late->reply, jsc_value_get_context(probe), late->outcome);
    g_object_unref(probe);
  }
  webkit_script_message_reply_unref(late->reply);
  delete late;
}

void send_reply_later(WebKitWebView* webview, WebKitScriptMessageReply* reply, CommandOutcome outcome) {
  auto* late = new LateReply{webkit_script_message_reply_ref(reply), std::move(outcome)};
  webkit_web_view_evaluate_javascript(webview, "null", -1, "lumarello-replies", nullptr, nullptr, on_reply_context,
                                      late);
}

void schedule_drain(const std::shared_ptr<PageCallQueue>& queue);

// Shorter reply texts go in the reply itself.
constexpr std::size_t kHandedTextMin = std::size_t{1} << 20;

// A long reply text (a screenshot's data URL) goes to the page process in a sealed memory file,
// sent to the page before the reply, and the reply names it; the engine would otherwise convert
// and copy it on this thread and again on its way. Anything that fails keeps the text in the reply.
CommandOutcome hand_text_over(WebKitWebView* view, CommandOutcome outcome) {
  if (!outcome.ok || !outcome.value.is_string()) return outcome;
  const std::string& text = outcome.value.get_ref<const std::string&>();
  if (text.size() < kHandedTextMin) return outcome;
  static std::uint64_t counter = 0;
  const std::string id = std::to_string(++counter);
  const int fd = sealed_memory_file("lumarello-text", text.data(), text.size());
  if (fd < 0) return outcome;
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kHandTextMessage, g_variant_new("(s)", id.c_str()), files);
  g_object_unref(files);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  return CommandOutcome::success(Json{{kHandedTextKey, id}});
}

// Bytes a reply hands over go to the page process in their sealed file, sent before the reply,
// and the reply's value names them; a page that cannot take them gets a rejection.
CommandOutcome hand_bytes_over(WebKitWebView* view, bool takes_bytes, CommandOutcome outcome) {
  if (!outcome.ok || !outcome.bytes) return outcome;
  if (!takes_bytes || view == nullptr || !outcome.value.is_object()) {
    return CommandOutcome::failure("Command answers bytes that this page cannot take");
  }
  static std::uint64_t counter = 0;
  const std::string id = std::to_string(++counter);
  const int fd = dup(outcome.bytes->fd());
  if (fd < 0) return CommandOutcome::failure(std::string("the bytes could not be handed over: ") + std::strerror(errno));
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);
  WebKitUserMessage* message =
      webkit_user_message_new_with_fd_list(kHandReplyBytesMessage, g_variant_new("(s)", id.c_str()), files);
  g_object_unref(files);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  Json value = std::move(outcome.value);
  value[outcome.bytes_key] = Json{{kHandedBytesKey, id}};
  return CommandOutcome::success(std::move(value));
}

// One call's answer path, shared by every copy of its responder.
struct ReplyTicket {
  WebKitScriptMessageReply* reply = nullptr;
  std::weak_ptr<PageCallQueue> queue;
  std::string command;
  // The engine's reply context while the call is handled inside the engine's own signal; null
  // otherwise.
  JSCContext* live_context = nullptr;
  bool answered = false;
  bool holds_queue = false;
  // The page can take a long reply text from its page process (it said so in the message).
  bool takes_text = false;
  // The page can take bytes that a reply hands over from its page process.
  bool takes_bytes = false;

  void answer(CommandOutcome outcome) {
    if (answered) {
      g_critical("page call %s answered twice; the second answer is dropped", command.c_str());
      return;
    }
    answered = true;
    std::shared_ptr<PageCallQueue> calls = queue.lock();
    if (outcome.bytes) {
      outcome = hand_bytes_over(calls && calls->window ? calls->window->webview : nullptr, takes_bytes, std::move(outcome));
    }
    if (takes_text && calls && calls->window && calls->window->webview) {
      outcome = hand_text_over(calls->window->webview, std::move(outcome));
    }
    if (live_context != nullptr) {
      send_reply(reply, live_context, outcome);
    } else if (calls && calls->window && calls->window->webview) {
      send_reply_later(calls->window->webview, reply, std::move(outcome));
    }
    if (holds_queue && calls) {
      calls->busy = false;
      schedule_drain(calls);
    }
  }

  ~ReplyTicket() {
    // A handler that drops its responder without answering must not leave the page waiting.
    if (!answered) answer(CommandOutcome::failure("Command " + command + " ended without an answer"));
    webkit_script_message_reply_unref(reply);
  }
};

// ---- reading a message ----

// What reading one message may still take, and the helper functions it made in the message's
// context. They are made per message and released with it: kept on the engine's context they
// would hold it, and its machine, alive after the engine has let it go.
struct Budget {
  std::size_t nodes = kMaxMessageNodes;
  std::size_t bytes = kMaxMessageBytes;
  std::string fault;  // set when the message is refused
  std::vector<std::pair<const char*, JSCValue*>> functions;

  Budget() = default;
  Budget(const Budget&) = delete;
  Budget& operator=(const Budget&) = delete;
  ~Budget() {
    for (auto& [key, function] : functions) g_object_unref(function);
  }

  // The function made from the source (one per key), in the context of the value it is for.
  JSCValue* function(JSCValue* for_value, const char* key, const char* source) {
    for (auto& [made, function] : functions)
      if (std::string_view(made) == key) return function;
    JSCValue* function = jsc_context_evaluate(jsc_value_get_context(for_value), source, -1);
    functions.emplace_back(key, function);
    return function;
  }

  bool take_node() {
    if (nodes == 0) return fail("more than " + std::to_string(kMaxMessageNodes) + " values");
    --nodes;
    return true;
  }
  bool take_bytes(std::size_t n) {
    if (n > bytes) return fail("more than " + std::to_string(kMaxMessageBytes >> 20) + " MiB of text and bytes");
    bytes -= n;
    return true;
  }
  bool fail(std::string why) {
    if (fault.empty()) fault = "Invalid message: " + std::move(why);
    return false;
  }
};

// Calls a check of the message's own context on a text: its length in UTF-16 units, or -1 when
// the check refuses it.
double checked_length(JSCValue* text, Budget& budget, const char* key, const char* source) {
  JSCValue* probe = budget.function(text, key, source);
  JSCValue* result = jsc_value_function_call(probe, JSC_TYPE_VALUE, text, G_TYPE_NONE);
  const double length = jsc_value_is_number(result) ? jsc_value_to_double(result) : -1;
  g_object_unref(result);
  return length;
}

// -1 when the text holds a NUL or a lone surrogate (which the engine's UTF-8 conversion would
// cut the text at).
double checked_text_length(JSCValue* text, Budget& budget) {
  return checked_length(text, budget, "text",
                        "(function (s) { return s.isWellFormed() && s.indexOf('\\0') < 0 ? s.length : -1; })");
}

// -1 for a text with any character beyond U+00FF.
double checked_byte_text_length(JSCValue* text, Budget& budget) {
  return checked_length(text, budget, "bytes",
                        "(function (s) { return /^[\\u0000-\\u00ff]*$/.test(s) ? s.length : -1; })");
}

// The text's UTF-8 bytes, whole; nothing when the text cannot be read exactly or is over budget.
std::optional<std::string> read_text(JSCValue* text, Budget& budget, std::string_view what) {
  const double units = checked_text_length(text, budget);
  if (units < 0) return budget.fail(std::string(what) + " holds a NUL or a lone surrogate"), std::nullopt;
  // A text has at least as many UTF-8 bytes as UTF-16 units: too long a text is refused uncopied.
  if (units > static_cast<double>(budget.bytes)) return budget.take_bytes(budget.bytes + 1), std::nullopt;
  GBytes* bytes = jsc_value_to_string_as_bytes(text);
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  std::optional<std::string> result;
  if (budget.take_bytes(size)) result.emplace(data ? data : "", size);
  g_bytes_unref(bytes);
  return result;
}

std::optional<Json> read_bytes(JSCValue* text, Budget& budget) {
  if (!jsc_value_is_string(text)) return budget.fail("bytes must come as a text"), std::nullopt;
  const double units = checked_byte_text_length(text, budget);
  if (units < 0) return budget.fail("bytes must come as characters U+0000 to U+00FF"), std::nullopt;
  if (!budget.take_bytes(static_cast<std::size_t>(units))) return std::nullopt;
  GBytes* utf8 = jsc_value_to_string_as_bytes(text);
  gsize size = 0;
  const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(utf8, &size));
  Json::binary_t out;
  out.reserve(static_cast<std::size_t>(units));
  // Characters up to U+00FF are one byte below 0x80 and two (0xC2 or 0xC3, then one) above.
  for (gsize i = 0; i < size; ++i) {
    const std::uint8_t lead = data[i];
    if (lead < 0x80) {
      out.push_back(lead);
    } else if (i + 1 < size) {
      out.push_back(static_cast<std::uint8_t>(((lead & 0x03) << 6) | (data[i + 1] & 0x3F)));
      ++i;
    }
  }
  g_bytes_unref(utf8);
  return Json::binary(std::move(out));
}

// A page value as the JSON text of it would read, built from the value itself: the calls carry
// whole pictures as text. As in JSON, functions and undefined members are left out (null in
// arrays) and numbers that are not finite become null. Nothing when the message is refused.
std::optional<Json> json_from_page_value(JSCValue* value, int depth, Budget& budget) {
  if (depth > kMaxMessageDepth) return budget.fail("values nest too deep"), std::nullopt;
  if (!budget.take_node()) return std::nullopt;
  if (jsc_value_is_null(value) || jsc_value_is_undefined(value) || jsc_value_is_function(value)) return Json();
  if (jsc_value_is_boolean(value)) return Json(jsc_value_to_boolean(value) != 0);
  if (jsc_value_is_number(value)) {
    const double number = jsc_value_to_double(value);
    if (!std::isfinite(number)) return Json();
    // Whole numbers stay whole, as the JSON parser would read them.
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (number == std::trunc(number) && std::fabs(number) <= kExact) {
      if (number >= 0) return Json(static_cast<std::uint64_t>(number));
      return Json(static_cast<std::int64_t>(number));
    }
    return Json(number);
  }
  if (jsc_value_is_string(value)) {
    std::optional<std::string> text = read_text(value, budget, "a text");
    if (!text) return std::nullopt;
    return Json(std::move(*text));
  }
  if (jsc_value_is_array(value)) {
    JSCValue* length_value = jsc_value_object_get_property(value, "length");
    const double length = jsc_value_to_double(length_value);
    g_object_unref(length_value);
    if (!(length >= 0) || length > static_cast<double>(budget.nodes)) {
      return budget.fail("more than " + std::to_string(kMaxMessageNodes) + " values"), std::nullopt;
    }
    Json result = Json::array();
    for (guint i = 0; i < static_cast<guint>(length); ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(value, i);
      std::optional<Json> converted = json_from_page_value(item, depth + 1, budget);
      g_object_unref(item);
      if (!converted) return std::nullopt;
      result.push_back(std::move(*converted));
    }
    return result;
  }
  if (jsc_value_is_object(value)) {
    // The member names as the page's own texts: the engine's list of names is already UTF-8 and
    // would have cut a name at a NUL or a lone surrogate.
    JSCValue* keys = jsc_value_function_call(
        budget.function(value, "keys", "(function (o) { return Object.keys(o); })"),
        JSC_TYPE_VALUE, value, G_TYPE_NONE);
    JSCValue* count_value = jsc_value_object_get_property(keys, "length");
    const auto count = static_cast<guint>(jsc_value_to_double(count_value));
    g_object_unref(count_value);
    std::optional<Json> result = Json::object();
    for (guint i = 0; i < count && result; ++i) {
      JSCValue* key = jsc_value_object_get_property_at_index(keys, i);
      std::optional<std::string> name = read_text(key, budget, "a member name");
      g_object_unref(key);
      if (!name) {
        result.reset();
        break;
      }
      JSCValue* member = jsc_value_object_get_property(value, name->c_str());
      if (count == 1 && *name == kBytesKey) {
        result = read_bytes(member, budget);
      } else if (!jsc_value_is_undefined(member) && !jsc_value_is_function(member)) {
        std::optional<Json> converted = json_from_page_value(member, depth + 1, budget);
        if (converted) (*result)[*name] = std::move(*converted);
        else result.reset();
      }
      g_object_unref(member);
    }
    g_object_unref(keys);
    return result;
  }
  return Json();
}

bool is_own_command(std::string_view name) { return !name.starts_with("plugin:") && !name.starts_with("shell:"); }

// Reads, checks and hands on one call; the ticket answers it.
void process_call(PageCallQueue& calls, JSCValue* message, const std::shared_ptr<ReplyTicket>& ticket) {
  ShellState& state = *calls.state;
  WindowRecord& window = *calls.window;
  auto respond = [ticket](CommandOutcome outcome) { ticket->answer(std::move(outcome)); };
  Budget budget;

  JSCValue* cmd_value = jsc_value_is_object(message) && !jsc_value_is_array(message)
                            ? jsc_value_object_get_property(message, "cmd")
                            : nullptr;
  std::optional<std::string> cmd;
  if (cmd_value != nullptr && jsc_value_is_string(cmd_value)) cmd = read_text(cmd_value, budget, "the command name");
  const bool had_text = cmd_value != nullptr && jsc_value_is_string(cmd_value);
  if (cmd_value != nullptr) g_object_unref(cmd_value);
  if (!cmd) {
    respond(CommandOutcome::failure(had_text ? budget.fault : "Invalid message: expected an object with a text \"cmd\""));
    return;
  }
  ticket->command = *cmd;
  JSCValue* takes_text = jsc_value_object_get_property(message, "takesText");
  ticket->takes_text = jsc_value_is_boolean(takes_text) && jsc_value_to_boolean(takes_text);
  g_object_unref(takes_text);
  JSCValue* takes_bytes = jsc_value_object_get_property(message, "takesBytes");
  ticket->takes_bytes = jsc_value_is_boolean(takes_bytes) && jsc_value_to_boolean(takes_bytes);
  g_object_unref(takes_bytes);
  // Bytes posted ahead are for the next own call only: it takes them, or they are dropped.
  struct DropDeposits {
    ByteDeposits* deposits;
    ~DropDeposits() {
      if (deposits != nullptr) deposits->drop();
    }
  } drop_deposits{is_own_command(*cmd) ? &window.deposits : nullptr};

  // Only a call that may go ahead has its arguments read.
  if (std::optional<std::string> refused = refuse_page_call(state, window, *cmd)) {
    respond(CommandOutcome::failure(*refused));
    return;
  }

  JSCValue* args_value = jsc_value_object_get_property(message, "args");
  std::optional<Json> args;
  if (jsc_value_is_undefined(args_value) || jsc_value_is_null(args_value)) {
    args = Json::object();
  } else if (!jsc_value_is_object(args_value) || jsc_value_is_array(args_value) || jsc_value_is_function(args_value)) {
    budget.fail("\"args\" must be an object");
  } else {
    args = json_from_page_value(args_value, 1, budget);
    if (args && !args->is_object()) {
      args.reset();
      budget.fail("\"args\" must be an object");
    }
  }
  g_object_unref(args_value);
  if (!args) {
    respond(CommandOutcome::failure(budget.fault));
    return;
  }
  if (is_own_command(*cmd)) {
    if (std::optional<std::string> fault = window.deposits.claim(*args)) {
      respond(CommandOutcome::failure(*fault));
      return;
    }
  }

  if (is_own_command(*cmd)) ticket->holds_queue = true;
  handle_page_call(state, window, *cmd, *args, respond);
}

// Handles one call now; true when it is still open and the window's later calls must wait.
bool handle_now(const std::shared_ptr<PageCallQueue>& calls, JSCValue* message, WebKitScriptMessageReply* reply,
                bool inside_signal) {
  auto ticket = std::make_shared<ReplyTicket>();
  ticket->reply = webkit_script_message_reply_ref(reply);
  ticket->queue = calls;
  ticket->command = "(unnamed)";
  if (inside_signal) ticket->live_context = jsc_value_get_context(message);
  // Nothing thrown while a call is read or carried out escapes into the engine's signal.
  try {
    process_call(*calls, message, ticket);
  } catch (const std::exception& error) {
    if (!ticket->answered) ticket->answer(CommandOutcome::failure(error.what()));
  } catch (...) {
    if (!ticket->answered) ticket->answer(CommandOutcome::failure("Command " + ticket->command + " failed"));
  }
  ticket->live_context = nullptr;
  const bool open = !ticket->answered && ticket->holds_queue;
  if (open) calls->busy = true;
  return open;
}

void drain(const std::shared_ptr<PageCallQueue>& calls) {
  while (!calls->busy && !calls->waiting.empty() && calls->window != nullptr) {
    QueuedCall next = calls->waiting.front();
    calls->waiting.pop_front();
    handle_now(calls, next.message, next.reply, false);
    g_object_unref(next.message);
    webkit_script_message_reply_unref(next.reply);
  }
}

void schedule_drain(const std::shared_ptr<PageCallQueue>& calls) {
  if (calls->drain_source != 0 || calls->waiting.empty()) return;
  auto* weak = new std::weak_ptr<PageCallQueue>(calls);
  calls->drain_source = g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        if (auto queue = static_cast<std::weak_ptr<PageCallQueue>*>(data)->lock()) {
          queue->drain_source = 0;
          drain(queue);
        }
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<PageCallQueue>*>(data); });
}

gboolean on_script_message(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto* window = static_cast<WindowRecord*>(data);
  std::shared_ptr<PageCallQueue> calls = window->calls;
  if (!calls) return TRUE;
  if (calls->busy || !calls->waiting.empty()) {
    calls->waiting.push_back({G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(message), JSC_TYPE_VALUE, JSCValue),
                              webkit_script_message_reply_ref(reply)});
    return TRUE;
  }
  handle_now(calls, message, reply, true);
  return TRUE;
}

void on_view_destroyed(GtkWidget*, gpointer data) {
  auto* window = static_cast<WindowRecord*>(data);
  if (window->calls) window->calls->window = nullptr;
  window->calls.reset();
}

std::string too_many_bytes(std::size_t limit) {
  return "Invalid message: more than " + std::to_string(limit >> 20) + " MiB of bytes";
}

// The body of a deposit request, whole; nothing when it is longer than the limit or unreadable.
std::optional<std::vector<std::uint8_t>> read_request_body(WebKitURISchemeRequest* request, std::size_t limit,
                                                           std::string& fault) {
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  std::vector<std::uint8_t> bytes;
  if (body == nullptr) return bytes;
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  std::optional<std::vector<std::uint8_t>> result;
  for (;;) {
    const std::size_t at = bytes.size();
    // One byte past the limit is enough to know the body is too long.
    const std::size_t want = std::min(kChunk, limit + 1 - at);
    bytes.resize(at + want);
    gsize got = 0;
    GError* error = nullptr;
    const gboolean ok = g_input_stream_read_all(body, bytes.data() + at, want, &got, nullptr, &error);
    bytes.resize(at + got);
    if (!ok) {
      fault = std::string("Invalid message: the bytes could not be read: ") + (error ? error->message : "");
      if (error) g_error_free(error);
      break;
    }
    if (bytes.size() > limit) {
      fault = too_many_bytes(limit);
      break;
    }
    if (got < want) {
      result = std::move(bytes);
      break;
    }
  }
  g_object_unref(body);
  return result;
}

}  // namespace

namespace {

struct DepositRefusal {
  int status;
  std::string text;
};

// Bytes are held only for a call: they must come from the web view of the window "main" while it
// shows the embedded page, and name an own command that window may call. Nothing on either road
// reads or writes a file; the bytes only wait for that window's next call.
std::optional<DepositRefusal> refuse_deposit(ShellState& state, WindowRecord* window, std::string_view cmd) {
  if (window == nullptr || window->label != "main" || !is_local_page(*window)) {
    return DepositRefusal{403, "Bytes not allowed: the page is not the program's own page in its main window"};
  }
  if (cmd.empty() || !is_own_command(cmd)) {
    return DepositRefusal{404, "Bytes not allowed: they must name the command they are for"};
  }
  if (std::optional<std::string> refused = refuse_page_call(state, *window, std::string(cmd))) {
    return DepositRefusal{403, *refused};
  }
  return std::nullopt;
}

// A buffer of size bytes (zeroed) that the kernel may back with 2 MiB pages: a picture's pixels
// are tens of megabytes, and faulting them in 4 KiB at a time costs more than reading them.
std::vector<std::uint8_t> large_buffer(std::size_t size) {
  std::vector<std::uint8_t> bytes;
  bytes.reserve(size);
  prefer_large_pages(bytes.data(), size);
  bytes.resize(size);
  return bytes;
}

// The bytes of a sealed memory file, whole: its size can no longer change, so what is read is all
// the sender put there. Nothing when it is not such a file, is longer than the limit or unreadable.
std::optional<std::vector<std::uint8_t>> read_sealed_file(int fd, std::size_t declared, std::size_t limit,
                                                          std::string& fault) {
  const std::optional<std::size_t> sealed = sealed_file_size(fd);
  if (!sealed) {
    fault = "Invalid message: the bytes must come in a sealed memory file";
    return std::nullopt;
  }
  const std::size_t size = *sealed;
  if (size > limit) {
    fault = too_many_bytes(limit);
    return std::nullopt;
  }
  if (size != declared) {
    fault = "Invalid message: the bytes are " + std::to_string(size) + " long, not " + std::to_string(declared);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes = large_buffer(size);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = pread(fd, bytes.data() + done, size - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      fault = std::string("Invalid message: the bytes could not be read: ") + (got < 0 ? g_strerror(errno) : "too short");
      return std::nullopt;
    }
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

void answer_handed_bytes(WebKitUserMessage* message, bool ok, const std::string& text) {
  if (!ok) g_message("page bytes refused: %s", text.c_str());
  webkit_user_message_send_reply(
      message, webkit_user_message_new(kHandBytesMessage, g_variant_new("(bs)", ok ? TRUE : FALSE, text.c_str())));
}

// The page process's message with bytes for the page's next call: (command, length) and one file.
gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  if (g_strcmp0(webkit_user_message_get_name(message), kHandBytesMessage) != 0) return FALSE;
  auto& state = *static_cast<ShellState*>(data);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  GUnixFDList* files = webkit_user_message_get_fd_list(message);
  if (parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(st)")) || files == nullptr ||
      g_unix_fd_list_get_length(files) != 1) {
    answer_handed_bytes(message, false, "Invalid message: the bytes came without their command, length or file");
    return TRUE;
  }
  const char* cmd = nullptr;
  guint64 declared = 0;
  g_variant_get(parameters, "(&st)", &cmd, &declared);
  WindowRecord* window = state.find_window(view);
  if (std::optional<DepositRefusal> refused = refuse_deposit(state, window, cmd)) {
    answer_handed_bytes(message, false, refused->text);
    return TRUE;
  }
  GError* error = nullptr;
  const int fd = g_unix_fd_list_get(files, 0, &error);
  if (fd < 0) {
    answer_handed_bytes(message, false, std::string("Invalid message: the bytes could not be read: ") +
                                            (error != nullptr ? error->message : ""));
    if (error != nullptr) g_error_free(error);
    return TRUE;
  }
  std::string fault;
  std::optional<std::vector<std::uint8_t>> bytes = read_sealed_file(
      fd, static_cast<std::size_t>(declared), window->deposits.limit() - window->deposits.held_bytes(), fault);
  close(fd);
  if (!bytes) {
    answer_handed_bytes(message, false, fault);
    return TRUE;
  }
  Result<std::string> id = window->deposits.put(std::move(*bytes));
  answer_handed_bytes(message, static_cast<bool>(id), id ? id.value() : id.error());
  return TRUE;
}

}  // namespace

void receive_byte_deposit(ShellState& state, WebKitURISchemeRequest* request, std::string_view path) {
  constexpr std::string_view kPrefix = "/.deposit/";
  constexpr const char* kText = "text/plain; charset=utf-8";
  auto refuse = [&](int status, const std::string& why) {
    g_message("page bytes refused: %s", why.c_str());
    finish_page_request(request, status, kText, std::vector<std::uint8_t>(why.begin(), why.end()));
  };
  WindowRecord* window = state.find_window(webkit_uri_scheme_request_get_web_view(request));
  const std::string cmd(path.starts_with(kPrefix) ? path.substr(kPrefix.size()) : std::string_view());
  if (std::optional<DepositRefusal> refused = refuse_deposit(state, window, cmd)) {
    refuse(refused->status, refused->text);
    return;
  }
  std::string fault;
  std::optional<std::vector<std::uint8_t>> body =
      read_request_body(request, window->deposits.limit() - window->deposits.held_bytes(), fault);
  if (!body) {
    refuse(413, fault);
    return;
  }
  Result<std::string> id = window->deposits.put(std::move(*body));
  if (!id) {
    refuse(413, id.error());
    return;
  }
  finish_page_request(request, 200, kText, std::vector<std::uint8_t>(id.value().begin(), id.value().end()));
}

void attach_handed_bytes(ShellState& state, WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &state);
}

void attach_page_bridge(ShellState& state, WindowRecord& window, WebKitUserContentManager* content) {
  window.calls = std::make_shared<PageCallQueue>();
  window.calls->state = &state;
  window.calls->window = &window;
  g_signal_connect(content, "script-message-with-reply-received::lumarello", G_CALLBACK(on_script_message), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lumarello", nullptr);
  g_signal_connect(window.webview, "destroy", G_CALLBACK(on_view_destroyed), &window);
}

}  // namespace webshell
