// The upload token in the Secret Service. Every call to the service is asynchronous: the start
// looks the token up in the background (a service that hangs or is absent holds nothing), and
// only a page call made for the user's action may ask a locked keyring to open. The token goes
// to the local page of window "main" only: in a script that runs before the page's own, and in
// the answer to the page's lookup when it was not known yet when the page started.
#include <libsecret/secret.h>

#include <memory>

#include "webshell/gtk/state.hpp"

namespace webshell {

namespace {

using Outcome = CommandOutcome;
using Token = SecretState::Token;

// Named after the application identifier; one context per process, so the name is made once.
const SecretSchema* token_schema(const ShellState& state) {
  static const std::string name = state.context.config.identifier + ".Secret";
  static const SecretSchema schema = {
      name.c_str(),
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr,
      nullptr};
  return &schema;
}

constexpr const char* kTokenKey = "uploadToken";

// One call to the service in flight.
struct ServiceCall {
  std::weak_ptr<ShellState> state;
  CommandResponder respond;  // the page call to answer, or none
  std::string value;         // the token being stored
  std::uint64_t writes_at_start = 0;
  bool unlock = false;

  ServiceCall(ShellState& shell, CommandResponder page_call)
      : state(shell.self), respond(std::move(page_call)), writes_at_start(shell.secrets.writes) {}
};

// What the page is told: whether protected storage can be tried, the token, and, while the
// token is not known, that it is still to come (`pending`) or behind a locked keyring (`locked`).
Json token_values(const SecretState& secrets) {
  Json values = {{"available", secrets.token != Token::unavailable},
                 {"uploadToken", secrets.token == Token::known ? secrets.upload_token : std::string()}};
  if (secrets.token == Token::pending || secrets.token == Token::locked) values["pending"] = true;
  if (secrets.token == Token::locked) values["locked"] = true;
  return values;
}

// Answers the page calls that waited for the token and hands the token to later page loads.
void settle(ShellState& state) {
  std::vector<CommandResponder> waiting = std::move(state.secrets.waiting);
  state.secrets.waiting.clear();
  for (const CommandResponder& respond : waiting) respond(Outcome::success(token_values(state.secrets)));
  for (auto& w : state.windows) refresh_protected_script(state, *w);
}

std::string error_text(GError* error) {
  std::string text = std::string("Secret Service unavailable: ") + (error ? error->message : "unknown error");
  if (error) g_error_free(error);
  return text;
}

void start_search(ShellState& state, bool unlock);

void on_searched(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ServiceCall> call(static_cast<ServiceCall*>(data));
  GError* error = nullptr;
  GList* items = secret_service_search_finish(nullptr, result, &error);
  auto state = call->state.lock();
  if (!state) {
    g_list_free_full(items, g_object_unref);
    if (error) g_error_free(error);
    return;
  }
  SecretState& secrets = state->secrets;
  secrets.searching = false;
  // A store or removal that finished meanwhile knows better.
  if (secrets.writes == call->writes_at_start) {
    if (error) {
      secrets.token = Token::unavailable;
      secrets.upload_token.clear();
    } else {
      bool locked = false;
      std::optional<std::string> token;
      for (GList* it = items; it != nullptr && !token; it = it->next) {
        SecretItem* item = SECRET_ITEM(it->data);
        if (secret_item_get_locked(item)) {
          locked = true;
          continue;
        }
        if (SecretValue* value = secret_item_get_secret(item)) {
          const gchar* text = secret_value_get_text(value);
          token = text ? text : "";
          secret_value_unref(value);
        }
      }
      secrets.token = token || !locked ? Token::known : Token::locked;
      secrets.upload_token = token.value_or("");
    }
  }
  g_list_free_full(items, g_object_unref);
  if (error) g_error_free(error);
  // A page call asked for the keyring to open while a search that does not open it ran.
  if (secrets.token == Token::locked && secrets.unlock_wanted && !call->unlock) {
    start_search(*state, true);
    return;
  }
  secrets.unlock_wanted = false;
  settle(*state);
}

// Looks the token up; `unlock` lets a locked keyring ask the user to open it.
void start_search(ShellState& state, bool unlock) {
  if (state.secrets.searching) return;
  state.secrets.searching = true;
  auto* call = new ServiceCall(state, nullptr);
  call->unlock = unlock;
  GHashTable* attributes = secret_attributes_build(token_schema(state), "key", kTokenKey, nullptr);
  const int flags = SECRET_SEARCH_LOAD_SECRETS | (unlock ? SECRET_SEARCH_UNLOCK : 0);
  secret_service_search(nullptr, token_schema(state), attributes, static_cast<SecretSearchFlags>(flags), nullptr,
                        on_searched, call);
  g_hash_table_unref(attributes);
}

// A store or removal has finished: the page call gets its answer, and on success the token
// is what was written.
void finish_write(std::unique_ptr<ServiceCall> call, bool ok, GError* error) {
  auto state = call->state.lock();
  if (!state) {
    if (error) g_error_free(error);
    return;
  }
  if (!ok || error) {
    call->respond(Outcome::failure(error_text(error)));
    return;
  }
  SecretState& secrets = state->secrets;
  secrets.writes += 1;
  secrets.token = Token::known;
  secrets.upload_token = call->value;
  secrets.unlock_wanted = false;
  call->respond(Outcome::success(nullptr));
  settle(*state);
}

void on_stored(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  const gboolean ok = secret_password_store_finish(result, &error);
  finish_write(std::unique_ptr<ServiceCall>(static_cast<ServiceCall*>(data)), ok, error);
}

void on_cleared(GObject*, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  secret_password_clear_finish(result, &error);  // false without an error: nothing was stored
  finish_write(std::unique_ptr<ServiceCall>(static_cast<ServiceCall*>(data)), true, error);
}

// The page asks for the token: answered now when it is known (or cannot be), else when the
// service answers. `unlock` (the user acts on the token) lets a locked keyring ask to open.
void lookup_token(ShellState& state, const CommandResponder& respond, bool unlock) {
  SecretState& secrets = state.secrets;
  const bool open_it = unlock && secrets.token == Token::locked;
  if (secrets.token != Token::pending && !open_it) {
    respond(Outcome::success(token_values(secrets)));
    return;
  }
  secrets.waiting.push_back(respond);
  if (unlock) secrets.unlock_wanted = true;
  if (open_it) start_search(state, true);
}

}  // namespace

void load_protected_values(ShellState& state) { start_search(state, false); }

void refresh_protected_script(ShellState& state, WindowRecord& window) {
  if (!window.webview) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.webview);
  webkit_user_content_manager_remove_all_scripts(content);
  if (window.label != "main") return;
  std::string source = "Object.defineProperty(globalThis,'__lumarelloProtected',{value:Object.freeze(" +
                       token_values(state.secrets).dump(-1, ' ', true, Json::error_handler_t::replace) +
                       "),configurable:false});";
  const char* allow[] = {"lumarello://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void run_secret_operation(ShellState& state, WindowRecord& caller, const CommandResponder& respond, std::string_view op,
                          const Json& args) {
  if (caller.label != "main") {
    respond(Outcome::failure("protected storage is not available to this window"));
    return;
  }
  auto key = args.find("key");
  if (key == args.end() || !key->is_string() || key->get_ref<const std::string&>() != kTokenKey) {
    respond(Outcome::failure("unknown protected value"));
    return;
  }
  if (op == "lookup") {
    auto unlock = args.find("unlock");
    lookup_token(state, respond, unlock != args.end() && unlock->is_boolean() && unlock->get<bool>());
  } else if (op == "store") {
    auto value = args.find("value");
    if (value == args.end() || !value->is_string()) {
      respond(Outcome::failure("invalid protected value"));
      return;
    }
    auto* call = new ServiceCall(state, respond);
    call->value = value->get<std::string>();
    secret_password_store(token_schema(state), SECRET_COLLECTION_DEFAULT, "Lumarello upload token", call->value.c_str(),
                          nullptr, on_stored, call, "key", kTokenKey, nullptr);
  } else if (op == "remove") {
    secret_password_clear(token_schema(state), nullptr, on_cleared, new ServiceCall(state, respond), "key", kTokenKey,
                          nullptr);
  } else {
    respond(Outcome::failure("unknown protected storage operation"));
  }
}

}  // namespace webshell
