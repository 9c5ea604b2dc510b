// The roads bytes take between the page and the host beside the script messages, which would
// turn every byte into a member of an object.
//
// To the host: bytes for the window's next own call come from the page process in a sealed memory
// file (one copy), or, without that part, as the body of a POST to the page's own scheme. Either
// way they are held under an id that the call names (webshell/byte_deposits.hpp).
// To the page: a long reply text or the bytes a reply hands over go to the page process in a
// sealed memory file, sent before the reply, and the reply names them.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gio/gunixfdlist.h>

#include "webshell/gtk/page_calls.hpp"
#include "webshell/large_pages.hpp"
#include "webshell/page_process/hand_bytes.hpp"
#include "webshell/page_process/sealed_file.hpp"

namespace webshell {

// ---- to the page ----

namespace {

// Shorter reply texts go in the reply itself.
constexpr std::size_t kHandedTextMin = std::size_t{1} << 20;

}  // namespace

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
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kHandTextMessage, g_variant_new("(s)", id.c_str()),
                                                                    files);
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
  if (fd < 0)
    return CommandOutcome::failure(std::string("the bytes could not be handed over: ") + std::strerror(errno));
  GUnixFDList* files = g_unix_fd_list_new_from_array(&fd, 1);
  WebKitUserMessage* message = webkit_user_message_new_with_fd_list(kHandReplyBytesMessage,
                                                                    g_variant_new("(s)", id.c_str()), files);
  g_object_unref(files);
  webkit_web_view_send_message_to_page(view, message, nullptr, nullptr, nullptr);
  Json value = std::move(outcome.value);
  value[outcome.bytes_key] = Json{{kHandedBytesKey, id}};
  return CommandOutcome::success(std::move(value));
}

// ---- to the host ----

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
std::optional<std::vector<std::uint8_t>> read_sealed_file(int fd, std::size_t declared, const ByteDeposits& deposits,
                                                          std::string& fault) {
  const std::optional<std::size_t> sealed = sealed_file_size(fd);
  if (!sealed) {
    fault = "Invalid message: the bytes must come in a sealed memory file";
    return std::nullopt;
  }
  const std::size_t size = *sealed;
  if (size > deposits.room()) {
    fault = deposits.too_many_bytes();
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
      fault = std::string("Invalid message: the bytes could not be read: ") +
              (got < 0 ? g_strerror(errno) : "too short");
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
    answer_handed_bytes(
        message, false,
        std::string("Invalid message: the bytes could not be read: ") + (error != nullptr ? error->message : ""));
    if (error != nullptr) g_error_free(error);
    return TRUE;
  }
  std::string fault;
  std::optional<std::vector<std::uint8_t>> bytes = read_sealed_file(fd, static_cast<std::size_t>(declared),
                                                                    window->deposits, fault);
  close(fd);
  if (!bytes) {
    answer_handed_bytes(message, false, fault);
    return TRUE;
  }
  Result<std::string> id = window->deposits.put(std::move(*bytes));
  answer_handed_bytes(message, static_cast<bool>(id), id ? id.value() : id.error());
  return TRUE;
}

constexpr const char* kDepositText = "text/plain; charset=utf-8";

void refuse_posted_bytes(WebKitURISchemeRequest* request, int status, const std::string& why) {
  g_message("page bytes refused: %s", why.c_str());
  finish_page_request(request, status, kDepositText, std::vector<std::uint8_t>(why.begin(), why.end()));
}

// A deposit request's body, read from the engine's stream a chunk at a time without holding the
// main loop (the stream may be backed by more than memory), up to one byte past what may be held.
struct BodyRead {
  ShellState* state;
  WebKitURISchemeRequest* request;
  GInputStream* body;
  std::string cmd;
  std::size_t limit;
  std::string too_many;
  std::vector<std::uint8_t> bytes;
  std::size_t done = 0;

  ~BodyRead() {
    g_object_unref(body);
    g_object_unref(request);
  }
};

constexpr std::size_t kBodyChunk = std::size_t{1} << 20;

void read_body_chunk(BodyRead* read);

// The whole body is here: it is held, if the window may still hold bytes for that command (its
// document may have changed while the body was read).
void hold_posted_bytes(ShellState& state, WebKitURISchemeRequest* request, const std::string& cmd,
                       std::vector<std::uint8_t> bytes) {
  WindowRecord* window = state.find_window(webkit_uri_scheme_request_get_web_view(request));
  if (std::optional<DepositRefusal> refused = refuse_deposit(state, window, cmd)) {
    refuse_posted_bytes(request, refused->status, refused->text);
    return;
  }
  Result<std::string> id = window->deposits.put(std::move(bytes));
  if (!id) {
    refuse_posted_bytes(request, 413, id.error());
    return;
  }
  finish_page_request(request, 200, kDepositText, std::vector<std::uint8_t>(id.value().begin(), id.value().end()));
}

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
  GError* error = nullptr;
  const gssize got = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
  if (got < 0) {
    refuse_posted_bytes(read->request, 400,
                        std::string("Invalid message: the bytes could not be read: ") + (error ? error->message : ""));
    if (error) g_error_free(error);
    return;
  }
  if (got == 0) {
    read->bytes.resize(read->done);
    hold_posted_bytes(*read->state, read->request, read->cmd, std::move(read->bytes));
    return;
  }
  read->done += static_cast<std::size_t>(got);
  if (read->done > read->limit) {
    refuse_posted_bytes(read->request, 413, read->too_many);
    return;
  }
  read_body_chunk(read.release());
}

void read_body_chunk(BodyRead* read) {
  // One byte past the limit is enough to know the body is too long.
  const std::size_t want = std::min(kBodyChunk, read->limit + 1 - read->done);
  if (read->bytes.size() < read->done + want) read->bytes.resize(read->done + want);
  g_input_stream_read_async(read->body, read->bytes.data() + read->done, want, G_PRIORITY_DEFAULT, nullptr,
                            on_body_chunk, read);
}

}  // namespace

void receive_byte_deposit(ShellState& state, WebKitURISchemeRequest* request, std::string_view path) {
  constexpr std::string_view kPrefix = "/.deposit/";
  WindowRecord* window = state.find_window(webkit_uri_scheme_request_get_web_view(request));
  const std::string cmd(path.starts_with(kPrefix) ? path.substr(kPrefix.size()) : std::string_view());
  if (std::optional<DepositRefusal> refused = refuse_deposit(state, window, cmd)) {
    refuse_posted_bytes(request, refused->status, refused->text);
    return;
  }
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  if (body == nullptr) {
    hold_posted_bytes(state, request, cmd, {});
    return;
  }
  auto* read = new BodyRead{
      &state,
      G_TYPE_CHECK_INSTANCE_CAST(g_object_ref(request), WEBKIT_TYPE_URI_SCHEME_REQUEST, WebKitURISchemeRequest),
      body,
      cmd,
      window->deposits.room(),
      window->deposits.too_many_bytes(),
      {}};
  read_body_chunk(read);
}

void attach_handed_bytes(ShellState& state, WebKitWebView* view) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), &state);
}

}  // namespace webshell
