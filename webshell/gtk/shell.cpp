// Building the shell, the message loop, the application handle and window operations.
#include <cstdio>
#include <cstdlib>

#include "webshell/gtk/state.hpp"

namespace webshell {

// Returns the first window whose label matches, or null when none does; labels are compared by
// linear search over all windows.
WindowRecord* ShellState::find_window(std::string_view label) {
  for (auto& w : windows) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

// Same linear search as the label overload, matched by web view pointer, so the pointer must be
// the exact one stored in a record.
WindowRecord* ShellState::find_window(WebKitWebView* webview) {
  for (auto& w : windows) {
    if (w->webview == webview) return w.get();
  }
  return nullptr;
}

// Expects tightly packed 8-bit RGBA with alpha: the row stride is width × 4, so a 16×16 image
// needs 1024 bytes with 64 per row.
GdkPixbuf* pixbuf_from_image(const Image& image) {
  GBytes* bytes = g_bytes_new(image.rgba.data(), image.rgba.size());
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                                static_cast<int>(image.height), static_cast<int>(image.width * 4));
  // The pixbuf keeps its own reference to the bytes, so dropping this one leaves the pixel data
  // alive for the caller.
  g_bytes_unref(bytes);
  return pixbuf;
}

// The program name must be set before GTK initialises and the program class after it; the builder
// itself is moved into the state, so it holds nothing once this returns.
Result<Shell> ShellBuilder::build(Context context) {
  fold_repeated_log_messages();
  // The windows carry the application identifier as their app id (Wayland) and both parts of
  // WM_CLASS (X11): desktops find the desktop entry of that name, its icon and its name by it.
  g_set_prgname(context.config.identifier.c_str());
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    return Error{std::string("failed to initialize the display connection: cannot open display ") +
                 (display && *display ? display : "(DISPLAY is not set)")};
  }
  gdk_set_program_class(context.config.identifier.c_str());
  auto state = std::make_shared<ShellState>();
  // The state keeps a weak reference to itself, which App handles and pending callbacks lock to
  // reach the shell.
  state->self = state;
  state->context = std::move(context);
  state->builder = std::move(*this);
  const char* automation = g_getenv("LUMARELLO_AUTOMATION");
  // Automation is on only when the variable is exactly "1"; any other value, or none, leaves it
  // off.
  state->automation = automation != nullptr && std::string_view(automation) == "1";
  install_page_scheme(*state);
  if (state->builder.shortcut_service) {
    state->shortcut_service = start_shortcut_service(*state, std::move(*state->builder.shortcut_service));
    // The description has been consumed by the service, so the builder's copy is cleared.
    state->builder.shortcut_service.reset();
  }
  return Shell(state);
}

namespace {

// Runs once, on the first idle pass after the loop starts, so windows are created only while the
// loop runs; either failure ends the process with code 101.
gboolean on_loop_ready(gpointer data) {
  auto* state = static_cast<ShellState*>(data);
  auto created = create_configured_windows(*state);
  if (!created) {
    std::fprintf(stderr, "error while creating the configured windows: %s\n", created.error().c_str());
    std::exit(101);
  }
  if (state->builder.setup) {
    App app(state->self.lock());
    if (!state->builder.setup(app)) {
      std::fprintf(stderr, "the setup step failed\n");
      std::exit(101);
    }
  }
  return G_SOURCE_REMOVE;
}

// Hides every window and tray icon, then drains pending events so the hiding reaches the display
// before the process ends without running destructors.
void release_shell_resources(ShellState& state) {
  for (auto& w : state.windows) {
    if (w->window) gtk_widget_hide(w->window);
  }
  for (auto& tray : state.trays) {
    if (tray->status_icon) {
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      gtk_status_icon_set_visible(GTK_STATUS_ICON(tray->status_icon), FALSE);
      G_GNUC_END_IGNORE_DEPRECATIONS
    }
  }
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
}

}  // namespace

// Never returns: loop_running is true only while gtk_main runs, and _Exit skips destructors and
// exit handlers, hence the explicit flushes before it.
void Shell::run_event_loop() {
  state_->loop_running = true;
  g_idle_add(on_loop_ready, state_.get());
  gtk_main();
  state_->loop_running = false;
  release_shell_resources(*state_);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(state_->exit_code);
}

// ---- App ----

std::optional<Window> App::find_window_by_label(std::string_view label) const {
  if (state_->find_window(label) == nullptr) return std::nullopt;
  return Window(state_, std::string(label));
}

Result<void> App::emit_to_all(std::string_view event, const Json& payload) const {
  if (!is_valid_event_name(event)) return Error{"invalid event name"};
  // Emitting before the loop starts or after it stops is refused rather than queued.
  if (!state_->loop_running) return Error{"the message loop is not running"};
  for (auto& w : state_->windows) emit_to_window(*state_, *w, event, payload);
  return {};
}

std::optional<Image> App::app_icon_image() const { return state_->context.default_window_icon; }

// Calling this on a shell built without a shortcut service aborts the process.
ShortcutService& App::get_shortcut_service() const {
  if (!state_->shortcut_service) {
    std::fprintf(stderr, "the global shortcut service was not added to the shell\n");
    std::abort();
  }
  return *state_->shortcut_service;
}

namespace {
// Holds the state weakly, so an exit request that fires after the state is gone does nothing.
struct ExitRequest {
  std::weak_ptr<ShellState> state;
  int code;
};
}  // namespace

Result<void> App::post_to_event_loop_exit(int code) const {
  // The exiting flag makes a second exit request fail, so the first code is the one used.
  if (!state_->loop_running || state_->exiting) return Error{"the message loop is gone"};
  state_->exiting = true;
  auto* request = new ExitRequest{state_, code};
  // High priority puts the quit ahead of ordinary idle work; the destroy notify frees the request
  // whether or not it ran.
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer data) -> gboolean {
        auto* req = static_cast<ExitRequest*>(data);
        if (auto s = req->state.lock()) {
          s->exit_code = req->code;
          // Quitting returns control to run_event_loop, which then cleans up and exits with this
          // code.
          gtk_main_quit();
        }
        return G_SOURCE_REMOVE;
      },
      request, [](gpointer data) { delete static_cast<ExitRequest*>(data); });
  return {};
}

void App::cleanup_before_exit() const { release_shell_resources(*state_); }

const Context& App::context() const { return state_->context; }

// ---- Window ----

namespace {
GtkWidget* window_widget(const std::shared_ptr<ShellState>& state, const std::string& label) {
  WindowRecord* w = state->find_window(label);
  return w ? w->window : nullptr;
}
}  // namespace

// Declares a local named by the argument and returns "window not found" when the window is missing
// or the loop is not running.
#define WINDOW_OR_ERROR(widget)                      \
  GtkWidget* widget = window_widget(state_, label_); \
  if (widget == nullptr || !state_->loop_running) return Error{"window not found"};

Result<void> Window::show() {
  WINDOW_OR_ERROR(w);
  show_window(w);
  return {};
}

Result<void> Window::hide() {
  WINDOW_OR_ERROR(w);
  gtk_widget_hide(w);
  return {};
}

Result<void> Window::unminimize() {
  WINDOW_OR_ERROR(w);
  gtk_window_deiconify(GTK_WINDOW(w));
  return {};
}

Result<void> Window::focus() {
  WINDOW_OR_ERROR(w);
  // Presents the window, asks the windowing system for focus, then moves keyboard focus into the
  // web view so keys reach the page.
  gtk_window_present_with_time(GTK_WINDOW(w), gtk_get_current_event_time());
  if (auto* gdk = gtk_widget_get_window(w)) gdk_window_focus(gdk, gtk_get_current_event_time());
  if (WindowRecord* rec = state_->find_window(label_); rec && rec->webview)
    gtk_widget_grab_focus(GTK_WIDGET(rec->webview));
  return {};
}

Result<void> Window::maximize() {
  WINDOW_OR_ERROR(w);
  maximize_window(w);
  return {};
}

Result<void> Window::unmaximize() {
  WINDOW_OR_ERROR(w);
  unmaximize_window(w);
  return {};
}

Result<void> Window::set_always_on_top(bool on) {
  WINDOW_OR_ERROR(w);
  gtk_window_set_keep_above(GTK_WINDOW(w), on ? TRUE : FALSE);
  return {};
}

bool Window::is_visible() const {
  GtkWidget* w = window_widget(state_, label_);
  return w != nullptr && gtk_widget_get_visible(w);
}

void Window::on_window_event(WindowEventListener listener) {
  // A listener for a label with no window is dropped without any error.
  if (WindowRecord* w = state_->find_window(label_)) w->listeners.push_back(std::move(listener));
}

}  // namespace webshell
