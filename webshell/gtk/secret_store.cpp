// The upload token in the Secret Service: read before the page's scripts run, handed to the
// local page of window "main" only, and written and removed at that page's request.
#include <libsecret/secret.h>

#include "webshell/gtk/state.hpp"

namespace webshell {

namespace {

using Outcome = CommandOutcome;

const SecretSchema* token_schema() {
  static const SecretSchema schema = {
      "com.dravox.lumarello.Secret",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kTokenKey = "uploadToken";

Outcome secret_operation(ShellState& state, WindowRecord& caller, std::string_view op, const Json& args) {
  if (caller.label != "main") return Outcome::failure("protected storage is not available to this window");
  auto key = args.find("key");
  if (key == args.end() || !key->is_string() || key->get_ref<const std::string&>() != kTokenKey)
    return Outcome::failure("unknown protected value");
  GError* error = nullptr;
  if (op == "store") {
    auto it = args.find("value");
    if (it == args.end() || !it->is_string()) return Outcome::failure("invalid protected value");
    std::string value = it->get<std::string>();
    gboolean ok = secret_password_store_sync(token_schema(), SECRET_COLLECTION_DEFAULT, "Lumarello upload token",
                                             value.c_str(), nullptr, &error, "key", kTokenKey, nullptr);
    if (!ok) {
      std::string text = std::string("Secret Service unavailable: ") + (error ? error->message : "unknown error");
      if (error) g_error_free(error);
      return Outcome::failure(text);
    }
    state.secrets.available = true;
    state.secrets.upload_token = value;
  } else if (op == "remove") {
    secret_password_clear_sync(token_schema(), nullptr, &error, "key", kTokenKey, nullptr);
    if (error) {
      std::string text = std::string("Secret Service unavailable: ") + error->message;
      g_error_free(error);
      return Outcome::failure(text);
    }
    state.secrets.upload_token.clear();
  } else {
    return Outcome::failure("unknown protected storage operation");
  }
  for (auto& w : state.windows) refresh_protected_script(state, *w);
  return Outcome::success(nullptr);
}

}  // namespace

void load_protected_values(ShellState& state) {
  GError* error = nullptr;
  gchar* token = secret_password_lookup_sync(token_schema(), nullptr, &error, "key", kTokenKey, nullptr);
  if (error) {
    state.secrets.available = false;
    g_error_free(error);
  } else {
    state.secrets.available = true;
  }
  state.secrets.upload_token = token ? token : "";
  if (token) secret_password_free(token);
}

void refresh_protected_script(ShellState& state, WindowRecord& window) {
  if (!window.webview) return;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(window.webview);
  webkit_user_content_manager_remove_all_scripts(content);
  if (window.label != "main") return;
  Json values = {{"available", state.secrets.available}, {"uploadToken", state.secrets.upload_token}};
  std::string source = "Object.defineProperty(globalThis,'__lumarelloProtected',{value:Object.freeze(" +
                       values.dump(-1, ' ', true, Json::error_handler_t::replace) + "),configurable:false});";
  const char* allow[] = {"lumarello://localhost/*", nullptr};
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

void run_secret_operation(ShellState& state, WindowRecord& caller, WebKitScriptMessageReply* reply, std::string_view op,
                          const Json& args) {
  reply_outcome(reply, secret_operation(state, caller, op, args));
}

}  // namespace webshell
