// The GTK backend's shared state. Only webshell/gtk/ sees GTK, WebKit and X11 types.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "webshell/shell.hpp"

namespace webshell {

struct WindowRecord {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::vector<WindowEventListener> listeners;
  // event name -> handler ids of the page's subscriptions in this window
  std::map<std::string, std::vector<std::uint64_t>> subscriptions;
  bool drag_inside = false;
  bool drop_pending = false;
};

struct StatusNotifierItem;  // the tray item on the session bus (tray_status_notifier.cpp)

// One tray icon: the item on the session bus where a StatusNotifierWatcher takes it, else the
// XEmbed status icon. Only one of the two shows at a time.
struct TrayRecord {
  ShellState* state = nullptr;
  TrayBuilder description;
  GObject* status_icon = nullptr;  // created when first needed, X11 displays only
  GtkWidget* menu = nullptr;       // the status icon's menu
  std::shared_ptr<StatusNotifierItem> item;
  bool failure_reported = false;   // the program hears of a tray failure once
};

struct SecretState {
  bool available = false;
  std::string upload_token;
};

struct ShellState {
  Context context;
  ShellBuilder builder;
  WebKitWebContext* web_context = nullptr;
  std::vector<std::unique_ptr<WindowRecord>> windows;
  std::unique_ptr<ShortcutService> shortcut_service;
  std::vector<std::unique_ptr<TrayRecord>> trays;
  SecretState secrets;
  bool automation = false;
  bool loop_running = false;
  bool exiting = false;
  int exit_code = 0;
  std::weak_ptr<ShellState> self;

  WindowRecord* find_window(std::string_view label);
  WindowRecord* find_window(WebKitWebView* webview);
};

// Pieces of the backend, each in its own file.
void install_page_scheme(ShellState& state);
Result<void> create_configured_windows(ShellState& state);
void emit_to_window(ShellState& state, WindowRecord& window, std::string_view event, const Json& payload);
std::unique_ptr<ShortcutService> start_shortcut_service(ShellState& state, ShortcutServiceDescription description);
Result<void> build_tray(ShellState& state, TrayBuilder description);
void attach_drop_handling(ShellState& state, WindowRecord& window);
void handle_page_call(ShellState& state, WindowRecord& window, WebKitScriptMessageReply* reply, const std::string& cmd,
                      const Json& args);
void load_protected_values(ShellState& state);
void refresh_protected_script(ShellState& state, WindowRecord& window);
GdkPixbuf* pixbuf_from_image(const Image& image);
// Answers a call whose reply may come later (dialogs); takes a reference to the reply.
void reply_outcome(WebKitScriptMessageReply* reply, const CommandOutcome& outcome);

inline constexpr const char* kPageScheme = "lumarello";
inline constexpr const char* kPageOrigin = "lumarello://localhost";

// True when the web view shows a page served from the embedded files.
bool is_local_page(WebKitWebView* webview);

}  // namespace webshell
