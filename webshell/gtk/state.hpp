// The GTK backend's shared state. Only webshell/gtk/ sees GTK, WebKit and X11 types.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "webshell/byte_deposits.hpp"
#include "webshell/shell.hpp"

namespace webshell {

struct PageCallQueue;

struct WindowRecord {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* webview = nullptr;
  std::vector<WindowEventListener> listeners;
  // event name -> handler ids of the page's subscriptions in this window
  std::map<std::string, std::vector<std::uint64_t>> subscriptions;
  bool drag_inside = false;
  bool drop_pending = false;
  // The page's calls, in the order they came (gone with the web view).
  std::shared_ptr<PageCallQueue> calls;
  // The address of the document the view shows: set when a load commits, so that a load that
  // has only started does not change who the calls come from.
  std::string document_uri;
  // Bytes the page posted for its next own call.
  ByteDeposits deposits{kMaxPageBytes};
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
  bool failure_reported = false;  // the program hears of a tray failure once
};

// The upload token as the Secret Service last said it; nothing of it is ever waited on.
struct SecretState {
  enum class Token {
    pending,      // the start's lookup has not been answered yet
    known,        // upload_token holds it ("" when none is stored)
    locked,       // stored in a locked keyring, not opened yet
    unavailable,  // no Secret Service answered
  };
  Token token = Token::pending;
  std::string upload_token;
  bool searching = false;
  bool unlock_wanted = false;  // a page call asked to open a locked keyring
  std::uint64_t writes = 0;    // stores and removals finished; a lookup older than one is stale
  // Page calls waiting for the token.
  std::vector<CommandResponder> waiting;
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
// Installs the log writer that prints a run of one repeated message once, with a count.
void fold_repeated_log_messages();
void install_page_scheme(ShellState& state);
Result<void> create_configured_windows(ShellState& state);
void emit_to_window(ShellState& state, WindowRecord& window, std::string_view event, const Json& payload);
std::unique_ptr<ShortcutService> start_shortcut_service(ShellState& state, ShortcutServiceDescription description);
std::unique_ptr<ShortcutService> start_x11_shortcut_service(ShellState& state, ShortcutServiceDescription description);
std::unique_ptr<ShortcutService> start_portal_shortcut_service(ShellState& state,
                                                               ShortcutServiceDescription description);
// Hands one shortcut event to the application-wide handler, if there is one.
void deliver_shortcut(ShellState& state, const ShortcutHandler& handler, const KeyChord& chord,
                      ShortcutState key_state);
Result<void> build_tray(ShellState& state, TrayBuilder description);
void attach_drop_handling(ShellState& state, WindowRecord& window);
// Receives the page's script messages of the window and answers them.
void attach_page_bridge(ShellState& state, WindowRecord& window, WebKitUserContentManager* content);
// A POST to the page's own scheme: holds its body for the window's next own call, when the
// window and command are ones the page's calls may come from, and answers the id.
void receive_byte_deposit(ShellState& state, WebKitURISchemeRequest* request, std::string_view path);
// Bytes for the window's next own call sent by the page process (the page's __lumarelloHandBytes):
// held and answered with an id under the same rules as a POST to the page's scheme.
void attach_handed_bytes(ShellState& state, WebKitWebView* view);
// A while after the window is hidden (and not shown again), asks its page process to let go of
// what only a capture needed.
void release_memory_in_tray(GtkWidget* window);
// Answers a request to the page's scheme with the bytes.
void finish_page_request(WebKitURISchemeRequest* request, int status, const std::string& type,
                         std::vector<std::uint8_t> bytes);
// The text a call is refused with before its arguments are read, or nullopt when it may go ahead.
std::optional<std::string> refuse_page_call(ShellState& state, WindowRecord& caller, const std::string& cmd);
// Carries out a permitted call; respond answers it, now or later.
void handle_page_call(ShellState& state, WindowRecord& caller, const std::string& cmd, const Json& args,
                      const CommandResponder& respond);
// Starts looking the upload token up, in the background and without opening a locked keyring.
void load_protected_values(ShellState& state);
// The page's "shell:secret|" calls (op is what follows the bar); answers through the reply.
void run_secret_operation(ShellState& state, WindowRecord& caller, const CommandResponder& respond, std::string_view op,
                          const Json& args);
void refresh_protected_script(ShellState& state, WindowRecord& window);
GdkPixbuf* pixbuf_from_image(const Image& image);
// Opens the address with the desktop's default program, started without the environment meant
// only for the web engine's processes.
bool launch_default_for_uri(const char* uri, GError** error);
// Hides the window and runs done once it is off the screen (at once when it is already hidden).
void hide_off_screen(GtkWidget* window, std::function<void()> done);
// Shows the window; one that was maximized when hidden comes back maximized.
void show_window(GtkWidget* window);
// Maximizes the window, asking again once it is mapped when the window manager did not apply it.
void maximize_window(GtkWidget* window);
void unmaximize_window(GtkWidget* window);

inline constexpr const char* kPageScheme = "lumarello";
inline constexpr const char* kPageOrigin = "lumarello://localhost";

// True when the window shows a document served from the embedded files.
bool is_local_page(const WindowRecord& window);

}  // namespace webshell
