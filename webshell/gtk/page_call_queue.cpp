// The page bridge's transport: script messages from a window's page become calls, handled one at
// a time in the order they came, and each call is answered exactly once (page_replies.cpp).
//
// A message is read only as far as each step needs (page_message.hpp): the command name first,
// then the caller is checked, and only a permitted call's arguments are converted.
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "webshell/gtk/page_calls.hpp"
#include "webshell/gtk/page_message.hpp"

namespace webshell {

PageCallQueue::~PageCallQueue() {
  if (drain_source != 0) g_source_remove(drain_source);
  for (QueuedCall& call : waiting) {
    g_object_unref(call.message);
    webkit_script_message_reply_unref(call.reply);
  }
}

namespace {

// Reads, checks and hands on one call; the ticket answers it.
void process_call(PageCallQueue& calls, JSCValue* message, const std::shared_ptr<ReplyTicket>& ticket) {
  ShellState& state = *calls.state;
  WindowRecord& window = *calls.window;
  auto respond = [ticket](CommandOutcome outcome) { ticket->answer(std::move(outcome)); };
  PageMessage reader(message);

  std::optional<std::string> cmd = reader.command();
  if (!cmd) {
    respond(CommandOutcome::failure(reader.fault()));
    return;
  }
  ticket->command = *cmd;
  ticket->takes_text = reader.says("takesText");
  ticket->takes_bytes = reader.says("takesBytes");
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

  std::optional<Json> args = reader.arguments();
  if (!args) {
    respond(CommandOutcome::failure(reader.fault()));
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

}  // namespace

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

void attach_page_bridge(ShellState& state, WindowRecord& window, WebKitUserContentManager* content) {
  window.calls = std::make_shared<PageCallQueue>();
  window.calls->state = &state;
  window.calls->window = &window;
  g_signal_connect(content, "script-message-with-reply-received::lumarello", G_CALLBACK(on_script_message), &window);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "lumarello", nullptr);
  g_signal_connect(window.webview, "destroy", G_CALLBACK(on_view_destroyed), &window);
}

}  // namespace webshell
