// The desktop web-view shell: builder, services, application handle, windows by label,
// message loop, tray, global shortcuts and named events. No GTK type appears here.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "webshell/context.hpp"
#include "webshell/result.hpp"

namespace webshell {

using Json = nlohmann::json;

struct ShellState;  // the backend's state, shared by every handle
class App;

// ---- commands -------------------------------------------------------------------------------

// What a page call is answered with: a value, or a rejection with an error text.
// Bytes that a reply hands to the page beside its value (a screenshot's pixels): a memory file
// sealed against change, which the page's process copies once into the page. Closed with the
// last holder.
class HandedBytes {
 public:
  // Takes a memory file that holds the bytes and has no writable mapping left, and seals it.
  static Result<std::shared_ptr<const HandedBytes>> seal(int fd);
  // A new sealed memory file holding a copy of the bytes.
  static Result<std::shared_ptr<const HandedBytes>> copy_of(const void* data, std::size_t size);
  HandedBytes(const HandedBytes&) = delete;
  HandedBytes& operator=(const HandedBytes&) = delete;
  ~HandedBytes();
  int fd() const { return fd_; }
  std::size_t size() const { return size_; }

 private:
  HandedBytes(int fd, std::size_t size) : fd_(fd), size_(size) {}
  int fd_;
  std::size_t size_;
};

struct CommandOutcome {
  bool ok = true;
  Json value;         // when ok
  std::string error;  // when not ok
  // When set, value is an object and the page finds the bytes under bytes_key: the shell hands
  // them over and puts their name there. A page that cannot take bytes gets a rejection instead.
  std::shared_ptr<const HandedBytes> bytes = nullptr;
  std::string bytes_key = {};
  static CommandOutcome success(Json v) { return {true, std::move(v), {}, nullptr, {}}; }
  static CommandOutcome failure(std::string e) { return {false, nullptr, std::move(e), nullptr, {}}; }
  static CommandOutcome with_bytes(Json v, std::string key, std::shared_ptr<const HandedBytes> b) {
    return {true, std::move(v), {}, std::move(b), std::move(key)};
  }
};

// The page's calls to the program's own commands (names without "plugin:") go to the command
// handler. The shell handles a window's calls one at a time: until an own command has answered,
// that window's later calls wait their turn. An argument that the page posted as a Uint8Array,
// Uint8ClampedArray or ArrayBuffer arrives as a binary value (Json::binary_t, read with
// get_binary()), copied once from the page's bytes.

// Answers one page call, exactly once, on the main thread: before the handler returns or later.
using CommandResponder = std::function<void(CommandOutcome)>;
// Returns false when it knows no command of that name (and then never calls respond).
using CommandHandler = std::function<bool(App& app, std::string_view name, const Json& args, CommandResponder respond)>;

using SetupFn = std::function<bool(App& app)>;

// ---- global shortcuts -------------------------------------------------------------------------

struct KeyChord {
  std::uint32_t modifiers = 0;  // ModifierBits
  std::uint8_t key = 0;         // the service's key code
  std::uint32_t id = 0;
  friend bool operator==(const KeyChord&, const KeyChord&) = default;
};

namespace modifier {
inline constexpr std::uint32_t kShift = 1u << 0;
inline constexpr std::uint32_t kControl = 1u << 1;
inline constexpr std::uint32_t kAlt = 1u << 2;
inline constexpr std::uint32_t kSuper = 1u << 3;
}  // namespace modifier

namespace keycode {
inline constexpr std::uint8_t kPrintScreen = 117;
}

enum class ShortcutState { Pressed, Released };
using ShortcutHandler = std::function<void(App& app, const KeyChord& chord, ShortcutState state)>;

struct ShortcutServiceDescription {
  std::vector<KeyChord> shortcuts;
  ShortcutHandler handler;
};

ShortcutServiceDescription new_shortcut_service_with_handler(std::vector<KeyChord> shortcuts, ShortcutHandler handler);

// The outcome of one registration: done, or an error text (for example held by another client).
using RegistrationDone = std::function<void(Result<void> registered)>;

class ShortcutService {
 public:
  virtual ~ShortcutService() = default;
  // Registers a chord system-wide. `done` runs once on the main thread with the outcome: before
  // this returns where the system grants keys at once (X11), later where the desktop decides and
  // may ask the user first (the global-shortcut portal).
  virtual void register_global_shortcut(const KeyChord& chord, RegistrationDone done) = 0;
};

// ---- windows ------------------------------------------------------------------------------------

enum class WindowEventKind {
  CloseRequested,
  Destroyed,
  Resized,
  Moved,
  Focused,
  DragDrop,
  ScaleFactorChanged,
  ThemeChanged,
};

class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
  WindowEventKind kind() const { return kind_; }
  // For CloseRequested: keep the window.
  void veto_close() { vetoed_ = true; }
  bool close_vetoed() const { return vetoed_; }

 private:
  WindowEventKind kind_;
  bool vetoed_ = false;
};

using WindowEventListener = std::function<void(WindowEvent& event)>;

class Window {
 public:
  Window(std::shared_ptr<ShellState> state, std::string label) : state_(std::move(state)), label_(std::move(label)) {}
  const std::string& label() const { return label_; }
  Result<void> show();
  Result<void> hide();
  Result<void> unminimize();
  Result<void> focus();
  Result<void> maximize();
  Result<void> unmaximize();
  Result<void> set_always_on_top(bool on);
  bool is_visible() const;
  void on_window_event(WindowEventListener listener);

 private:
  std::shared_ptr<ShellState> state_;
  std::string label_;
};

// ---- tray -----------------------------------------------------------------------------------------

struct MenuItem {
  std::string id;
  std::string text;
  bool enabled = true;
  std::optional<std::string> accelerator;
};

struct Menu {
  std::vector<MenuItem> items;
};

Result<MenuItem> new_menu_item(std::string id, std::string text, bool enabled, std::optional<std::string> accelerator);
Result<Menu> new_menu(std::vector<MenuItem> items);

enum class TrayEventKind { Click, DoubleClick, Enter, Move, Leave };
enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

struct TrayIconEvent {
  TrayEventKind kind = TrayEventKind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
  double x = 0;
  double y = 0;
};

using TrayMenuHandler = std::function<void(App& app, const std::string& id)>;
using TrayIconHandler = std::function<void(App& app, const TrayIconEvent& event)>;
// Told, at most once, that the tray has lost the last place that showed it; never after
// build_tray_icon has returned a failure (that one the caller reports).
using TrayFailureHandler = std::function<void(App& app, const std::string& text)>;

class TrayBuilder {
 public:
  TrayBuilder& set_tray_tooltip(std::string tooltip);
  TrayBuilder& set_tray_icon(Image icon);
  // The icon drawn for particular sizes: a tray that asks for one of these sizes gets that
  // drawing unscaled; any other size is scaled from the nearest larger one (or the icon).
  TrayBuilder& set_tray_icon_sizes(std::vector<Image> drawn);
  TrayBuilder& set_tray_menu(Menu menu);
  TrayBuilder& menu_on_left_click(bool on);
  TrayBuilder& on_menu_event(TrayMenuHandler handler);
  TrayBuilder& on_tray_icon_event(TrayIconHandler handler);
  TrayBuilder& on_tray_failure(TrayFailureHandler handler);
  Result<void> build_tray_icon(App& app);

  std::string tooltip;
  std::optional<Image> icon;
  std::vector<Image> sized_icons;
  std::optional<Menu> menu;
  bool left_click_menu = true;
  TrayMenuHandler menu_handler;
  TrayIconHandler icon_handler;
  TrayFailureHandler failure_handler;
};

TrayBuilder new_tray_builder();

// ---- the application handle -------------------------------------------------------------------------

class App {
 public:
  explicit App(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}
  std::optional<Window> find_window_by_label(std::string_view label) const;
  // Delivers a named event to the page subscriptions of every window.
  Result<void> emit_to_all(std::string_view event, const Json& payload) const;
  std::optional<Image> app_icon_image() const;
  // The shortcut service the builder was given; aborts with a message when there is none.
  ShortcutService& get_shortcut_service() const;
  // Asks the message loop to end the process with this code.
  Result<void> post_to_event_loop_exit(int code) const;
  // Hides every window and releases the shell's resources; used when the loop is gone.
  void cleanup_before_exit() const;
  const Context& context() const;
  std::shared_ptr<ShellState> state() const { return state_; }

 private:
  std::shared_ptr<ShellState> state_;
};

bool is_valid_event_name(std::string_view name);

// ---- builder and shell -----------------------------------------------------------------------------

struct OpenerOptions {
  bool open_js_links_on_click = true;
};

class Shell {
 public:
  explicit Shell(std::shared_ptr<ShellState> state) : state_(std::move(state)) {}
  // Runs until an exit is requested, then ends the process with the requested code.
  [[noreturn]] void run_event_loop();
  App handle() const { return App(state_); }

 private:
  std::shared_ptr<ShellState> state_;
};

class ShellBuilder {
 public:
  ShellBuilder& add_dialog_service();
  ShellBuilder& add_clipboard_service();
  ShellBuilder& add_file_access_service();
  ShellBuilder& add_opener_service(OpenerOptions options);
  ShellBuilder& add_shortcut_service(ShortcutServiceDescription service);
  ShellBuilder& set_setup(SetupFn setup);
  ShellBuilder& set_command_handler(CommandHandler handler);
  // Creates the message loop and starts the services; an error text when that fails
  // (for example when there is no display).
  Result<Shell> build(Context context);

  std::vector<std::string> services;  // in the order added
  std::optional<ShortcutServiceDescription> shortcut_service;
  OpenerOptions opener_options;
  SetupFn setup;
  CommandHandler command_handler;
};

ShellBuilder new_shell_builder();

}  // namespace webshell
