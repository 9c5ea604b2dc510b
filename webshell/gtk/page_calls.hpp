// A window's page calls, between the files of the page bridge: the queue that handles them one at
// a time in the order they came, each call's reply ticket that answers it exactly once, and the
// roads that hand long reply texts and bytes to the page process beside a reply.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "webshell/gtk/state.hpp"

namespace webshell {

struct QueuedCall {
  JSCValue* message = nullptr;
  WebKitScriptMessageReply* reply = nullptr;
};

// A window's page calls: those waiting their turn, and whether an own command is still open.
struct PageCallQueue {
  ShellState* state = nullptr;
  WindowRecord* window = nullptr;
  std::deque<QueuedCall> waiting;
  bool busy = false;
  guint drain_source = 0;

  ~PageCallQueue();
};

// Handles the waiting calls from the main loop's next turn, unless that is planned already.
void schedule_drain(const std::shared_ptr<PageCallQueue>& queue);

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

  void answer(CommandOutcome outcome);
  ~ReplyTicket();
};

// A long reply text goes to the page process ahead of the reply, which then names it; anything
// that fails keeps the text in the reply.
CommandOutcome hand_text_over(WebKitWebView* view, CommandOutcome outcome);
// Bytes a reply hands over go to the page process ahead of the reply, whose value names them; a
// page that cannot take them gets a rejection.
CommandOutcome hand_bytes_over(WebKitWebView* view, bool takes_bytes, CommandOutcome outcome);

}  // namespace webshell
