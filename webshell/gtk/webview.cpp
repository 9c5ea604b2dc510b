// Windows with their web views: the embedded page's scheme, the data folder, the page bridge's
// transport, host-to-page events and the automation hook for WebDriver.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "webshell/gtk/state.hpp"
#include "webshell/page_process/hand_bytes.hpp"

namespace webshell {

namespace {

std::string content_type_for(std::string_view path) {
  auto ends = [&](std::string_view suffix) {
    return path.size() >= suffix.size() && path.substr(path.size() - suffix.size()) == suffix;
  };
  if (ends(".html")) return "text/html";
  if (ends(".js")) return "text/javascript";
  if (ends(".css")) return "text/css";
  if (ends(".png")) return "image/png";
  if (ends(".json")) return "application/json";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  std::optional<std::vector<std::uint8_t>> bytes;
  std::string path;
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const bool post = method != nullptr && std::string_view(method) == "POST";
  bool local = false;
  if (uri != nullptr) {
    const char* host = g_uri_get_host(uri);
    path = g_uri_get_path(uri);
    local = host != nullptr && std::string_view(host) == "localhost";
    g_uri_unref(uri);
  }
  // A POST only ever hands bytes over for a call; it never reaches the page's files.
  if (post) {
    receive_byte_deposit(*state, request, local ? path : std::string());
    return;
  }
  if (local && state->context.assets) bytes = state->context.assets->get_page_file(path);
  if (!bytes) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  finish_page_request(request, 200, content_type_for(path), std::move(*bytes));
}

// The web view's folders are named after the application identifier, so its stored data is the
// program's own whatever its file is called.
std::string data_folder(const ShellState& state) {
  // As with every XDG base folder, only an absolute value counts; a relative one is ignored.
  const char* xdg = g_getenv("XDG_DATA_HOME");
  std::filesystem::path base = (xdg && g_path_is_absolute(xdg))
                                   ? std::filesystem::path(xdg)
                                   : std::filesystem::path(g_get_home_dir()) / ".local" / "share";
  return (base / state.context.config.identifier).string();
}

std::string cache_folder(const ShellState& state) {
  const char* xdg = g_getenv("XDG_CACHE_HOME");
  std::filesystem::path base = (xdg && g_path_is_absolute(xdg)) ? std::filesystem::path(xdg)
                                                                : std::filesystem::path(g_get_home_dir()) / ".cache";
  return (base / state.context.config.identifier).string();
}

WebKitWebView* automation_web_view(WebKitAutomationSession*, gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  for (auto& w : state->windows) {
    if (w->webview) return w->webview;
  }
  return nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  const PackageInfo& package = static_cast<ShellState*>(data)->context.package_info;
  webkit_application_info_set_name(info, package.name.c_str());
  webkit_application_info_set_version(info, package.version.major, package.version.minor, package.version.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(automation_web_view), data);
}

void on_load_changed(WebKitWebView* webview, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto* state = static_cast<ShellState*>(data);
  WindowRecord* w = state->find_window(webview);
  if (w == nullptr) return;
  const char* uri = webkit_web_view_get_uri(webview);
  w->document_uri = uri ? uri : "";
  // A new document has no subscriptions of its own yet, and nothing held for its calls.
  w->subscriptions.clear();
  w->deposits.drop();
}

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<WindowRecord*>(data);
  WindowEvent event(WindowEventKind::CloseRequested);
  auto listeners = window->listeners;
  for (auto& listener : listeners) listener(event);
  return event.close_vetoed() ? TRUE : FALSE;
}

void on_window_focus(GtkWidget*, GdkEvent*, gpointer data) {
  auto* window = static_cast<WindowRecord*>(data);
  WindowEvent event(WindowEventKind::Focused);
  auto listeners = window->listeners;
  for (auto& listener : listeners) listener(event);
}

bool open_in_default_browser(const char* uri) {
  std::string_view u(uri);
  for (std::string_view scheme : {"http://", "https://", "mailto:", "tel:"}) {
    if (u.substr(0, scheme.size()) == scheme) {
      return launch_default_for_uri(uri, nullptr);
    }
  }
  return false;
}

bool is_page_document(std::string_view uri) {
  std::string_view origin = kPageOrigin;
  return uri.substr(0, origin.size()) == origin && uri.size() > origin.size() && uri[origin.size()] == '/';
}

// A document of the page's own that exists: the view never shows an error page or a file that is
// not a document in place of the page.
bool is_existing_page_document(const ShellState& state, std::string_view uri) {
  if (!is_page_document(uri) || !state.context.assets) return false;
  GUri* parsed = g_uri_parse(std::string(uri).c_str(), G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return false;
  const std::string path = g_uri_get_path(parsed);
  g_uri_unref(parsed);
  if (content_type_for(path) != "text/html") return false;
  for (const auto& [name, bytes] : state.context.assets->list_page_files()) {
    if (name == path) return true;
  }
  return false;
}

// Automation may show one other origin, named by the environment, so that the tests can check
// that a page from elsewhere is refused every call.
bool is_automation_page(const ShellState& state, std::string_view uri) {
  if (!state.automation) return false;
  const char* origin = g_getenv("LUMARELLO_AUTOMATION_REMOTE_ORIGIN");
  if (origin == nullptr || *origin == '\0') return false;
  std::string_view o = origin;
  return uri.substr(0, o.size()) == o && uri.size() > o.size() && uri[o.size()] == '/';
}

// The view only ever shows the embedded page's existing documents, loaded by GET: any other
// navigation (a form's POST too, which would show whatever the scheme answers it), a new window
// or a dropped link is refused. A link click that asks for a new window, or one made with Ctrl or Shift held,
// goes to the default browser instead when the opener's link handling is on.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string_view uri = target ? target : "";
  const bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  const bool link = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const bool modified = (webkit_navigation_action_get_modifiers(action) & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
  if (link && (new_window || modified)) {
    if (state->builder.opener_options.open_js_links_on_click && target != nullptr) open_in_default_browser(target);
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A form's submission is refused by its kind too: the method the engine reports for a navigation
  // on the page's own scheme did not tell a form's POST from a GET.
  const char* method = webkit_uri_request_get_http_method(webkit_navigation_action_get_request(action));
  const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
  const bool get = (method == nullptr || std::string_view(method) == "GET") &&
                   kind != WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED && kind != WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
  if (!new_window && get && (is_existing_page_document(*state, uri) || is_automation_page(*state, uri))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// No engine menu on the page: its Reload, Back and the like would throw the work away. Inside a
// text field the text-editing entries stay.
gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult* hit, gpointer) {
  if (!webkit_hit_test_result_context_is_editable(hit)) return TRUE;
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    switch (webkit_context_menu_item_get_stock_action(item)) {
      case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
      case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
      case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      case WEBKIT_CONTEXT_MENU_ACTION_SPELLING_GUESS:
      case WEBKIT_CONTEXT_MENU_ACTION_NO_GUESSES_FOUND:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_LEARN_SPELLING:
      case WEBKIT_CONTEXT_MENU_ACTION_IGNORE_GRAMMAR:
        break;
      default:
        if (!webkit_context_menu_item_is_separator(item)) webkit_context_menu_remove(menu, item);
        break;
    }
  }
  g_list_free(items);
  // Separators left at either end or side by side are removed too.
  bool previous_separator = true;
  items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* node = items; node != nullptr; node = node->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(node->data);
    const bool separator = webkit_context_menu_item_is_separator(item);
    if (separator && (previous_separator || node->next == nullptr)) webkit_context_menu_remove(menu, item);
    else previous_separator = separator;
  }
  g_list_free(items);
  return webkit_context_menu_get_n_items(menu) == 0 ? TRUE : FALSE;
}

gboolean on_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  WindowRecord* window = state->find_window(webview);
  // The local page writes the clipboard right after an upload, without a fresh gesture.
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request) && window != nullptr && is_local_page(*window)) {
    webkit_permission_request_allow(request);
    return TRUE;
  }
  webkit_permission_request_deny(request);
  return TRUE;
}

}  // namespace

bool is_local_page(const WindowRecord& window) { return is_page_document(window.document_uri); }

void finish_page_request(WebKitURISchemeRequest* request, int status, const std::string& type,
                         std::vector<std::uint8_t> bytes) {
  auto* owned = new std::vector<std::uint8_t>(std::move(bytes));
  GInputStream* stream = g_memory_input_stream_new_from_data(owned->data(), static_cast<gssize>(owned->size()),
                                                             [](gpointer) {});
  g_object_set_data_full(G_OBJECT(stream), "bytes", owned,
                         [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(owned->size()));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kPageOrigin);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  // The bridge cannot tell which frame posted a call, so no frame may load into the page: a
  // frame from another site would otherwise speak with the local page's rights.
  soup_message_headers_append(headers, "Content-Security-Policy",
                              "frame-src 'none'; child-src 'none'; object-src 'none'");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The page process loads the program's part that hands bytes to the host, when it lies beside the
// program; without it the page posts them as a request body, which is slower but the same.
static void use_page_process_part(WebKitWebContext* context) {
  gchar* program = g_file_read_link("/proc/self/exe", nullptr);
  if (program == nullptr) return;
  gchar* folder = g_path_get_dirname(program);
  gchar* joined = g_build_filename(folder, kPageProcessFolder, nullptr);
  gchar* parts = g_canonicalize_filename(joined, nullptr);
  if (g_file_test(parts, G_FILE_TEST_IS_DIR)) webkit_web_context_set_web_extensions_directory(context, parts);
  g_free(parts);
  g_free(joined);
  g_free(folder);
  g_free(program);
}

void install_page_scheme(ShellState& state) {
  std::string data = data_folder(state);
  std::string cache = cache_folder(state);
  WebKitWebsiteDataManager* manager = webkit_website_data_manager_new("base-data-directory", data.c_str(),
                                                                      "base-cache-directory", cache.c_str(), nullptr);
  state.web_context = webkit_web_context_new_with_website_data_manager(manager);
  g_object_unref(manager);
  webkit_web_context_set_cache_model(state.web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  use_page_process_part(state.web_context);
  webkit_web_context_register_uri_scheme(state.web_context, kPageScheme, serve_page_file, &state, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(state.web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kPageScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kPageScheme);
  if (state.automation) {
    webkit_web_context_set_automation_allowed(state.web_context, TRUE);
    g_signal_connect(state.web_context, "automation-started", G_CALLBACK(on_automation_started), &state);
  }
}

Result<void> create_configured_windows(ShellState& state) {
  load_protected_values(state);
  for (const WindowConfig& config : state.context.config.app.windows) {
    if (!config.create) continue;
    auto record = std::make_unique<WindowRecord>();
    record->label = config.label;
    WindowRecord* w = record.get();
    state.windows.push_back(std::move(record));

    w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(w->window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<int>(config.width), static_cast<int>(config.height));
    if (config.min_width || config.min_height) {
      GdkGeometry hints{};
      hints.min_width = static_cast<int>(config.min_width.value_or(0));
      hints.min_height = static_cast<int>(config.min_height.value_or(0));
      gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    if (state.context.default_window_icon) {
      GdkPixbuf* icon = pixbuf_from_image(*state.context.default_window_icon);
      gtk_window_set_icon(window, icon);
      g_object_unref(icon);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    w->webview = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.web_context,
                                              "user-content-manager", content, "is-controlled-by-automation",
                                              state.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    g_object_set_data(G_OBJECT(w->webview), "shell-state", &state);
    attach_page_bridge(state, *w, content);
    attach_handed_bytes(state, w->webview);
    refresh_protected_script(state, *w);

    WebKitSettings* settings = webkit_web_view_get_settings(w->webview);
    webkit_settings_set_enable_developer_extras(settings, config.devtools);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // One 2D canvas page: composited rendering costs far more memory than it gives here.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    g_signal_connect(w->webview, "load-changed", G_CALLBACK(on_load_changed), &state);
    g_signal_connect(w->webview, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    g_signal_connect(w->webview, "permission-request", G_CALLBACK(on_permission_request), &state);
    g_signal_connect(w->webview, "context-menu", G_CALLBACK(on_context_menu), &state);
    g_signal_connect(w->window, "delete-event", G_CALLBACK(on_delete_event), w);
    g_signal_connect(w->window, "focus-in-event", G_CALLBACK(on_window_focus), w);
    gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->webview));
    release_memory_in_tray(w->window);
    if (config.drag_drop_enabled) attach_drop_handling(state, *w);
    gtk_widget_show(GTK_WIDGET(w->webview));
    if (config.maximized) gtk_window_maximize(window);

    std::string url = std::string(kPageOrigin) + "/" + config.url;
    webkit_web_view_load_uri(w->webview, url.c_str());
    if (config.visible) gtk_widget_show(w->window);
  }
  return {};
}

void emit_to_window(ShellState&, WindowRecord& window, std::string_view event, const Json& payload) {
  if (window.webview == nullptr || !is_local_page(window)) return;
  auto it = window.subscriptions.find(std::string(event));
  if (it == window.subscriptions.end()) return;
  Json message = {{"event", event}, {"payload", payload}};
  std::string body = message.dump(-1, ' ', false, Json::error_handler_t::replace);
  for (std::uint64_t id : it->second) {
    std::string script = "globalThis.__lumarelloDispatch(" + std::to_string(id) + "," + body + ");";
    webkit_web_view_evaluate_javascript(window.webview, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace webshell
