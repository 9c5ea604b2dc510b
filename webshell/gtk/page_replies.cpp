// Replies to the page's calls, now and later.
//
// Replies must be values of the engine's own reply context (the context the engine hands the
// messages in), because the engine reads a reply value there as soon as it is returned and copies
// it; after that nothing of ours is needed. The engine swaps that context for a new one after it
// has been idle a while, so a call answered later asks the engine for a value of its current
// context first (a no-op evaluation whose result lives there) and builds the reply in that.
#include <string>
#include <utility>

#include "webshell/gtk/page_calls.hpp"

namespace webshell {

namespace {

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

}  // namespace

void ReplyTicket::answer(CommandOutcome outcome) {
  if (answered) {
    g_critical("page call %s answered twice; the second answer is dropped", command.c_str());
    return;
  }
  answered = true;
  std::shared_ptr<PageCallQueue> calls = queue.lock();
  if (outcome.bytes) {
    outcome = hand_bytes_over(calls && calls->window ? calls->window->webview : nullptr, takes_bytes,
                              std::move(outcome));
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

ReplyTicket::~ReplyTicket() {
  // A handler that drops its responder without answering must not leave the page waiting.
  if (!answered) answer(CommandOutcome::failure("Command " + command + " ended without an answer"));
  webkit_script_message_reply_unref(reply);
}

}  // namespace webshell
