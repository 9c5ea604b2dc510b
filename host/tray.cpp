// The tray icon with its three entries, the PrintScreen hotkey and the start-select event.
#include <cstdlib>

#include "host/host.hpp"

namespace lumarello {

// Restoring comes before show and focus, so a minimized window returns to the front; each step's
// failure is ignored.
void show_main_window(webshell::App& app) {
  auto window = app.find_window_by_label(MAIN_WINDOW_LABEL);
  if (!window) return;
  (void)window->unminimize();
  (void)window->show();
  (void)window->focus();
}

// An invalid name leaves nothing emitted and reports nothing; the emit result is ignored too.
void emit_start_select(webshell::App& app) {
  if (!webshell::is_valid_event_name(START_SELECT_EVENT)) return;
  (void)app.emit_to_all(START_SELECT_EVENT, nullptr);
}

// The tray is optional: each failure is logged and returns, and the app goes on running without a
// tray.
void build_tray(webshell::App& app) {
  auto icon = app.app_icon_image();
  if (!icon) {
    print_error_line("Lumarello tray setup skipped: no default window icon available.");
    return;
  }
  auto fail = [](const std::string& text) {
    print_error_line("Lumarello tray setup failed; continuing without tray: " + text);
  };
  // These ids must match the strings compared in handle_tray_menu, or the entry does nothing.
  auto open_item = webshell::new_menu_item("open_app", "Open App", true, std::nullopt);
  if (!open_item) return fail(open_item.error());
  auto select_item = webshell::new_menu_item("select", "Select", true, std::nullopt);
  if (!select_item) return fail(select_item.error());
  auto exit_item = webshell::new_menu_item("exit", "Exit", true, std::nullopt);
  if (!exit_item) return fail(exit_item.error());
  auto menu = webshell::new_menu({open_item.value(), select_item.value(), exit_item.value()});
  if (!menu) return fail(menu.error());

  auto tray = webshell::new_tray_builder();
  tray.set_tray_tooltip(std::string(PRODUCT_NAME))
      .set_tray_icon(*icon)
      .set_tray_icon_sizes(tray_icon_images())
      .set_tray_menu(menu.value())
      .menu_on_left_click(false)
      .on_menu_event(handle_tray_menu)
      .on_tray_icon_event(handle_tray_click)
      .on_tray_failure([fail](webshell::App&, const std::string& text) { fail(text); });
  auto built = tray.build_tray_icon(app);
  if (!built) fail(built.error());
}

void register_print_screen(webshell::App& app) {
  webshell::ShortcutService& service = app.get_shortcut_service();
  // The result arrives through this callback; a failed registration is only logged, and the app
  // runs without the hotkey.
  service.register_global_shortcut(PRINT_SCREEN_SHORTCUT, [](webshell::Result<void> registered) {
    if (!registered) {
      print_error_line("Lumarello PrintScreen setup failed; continuing without global hotkey: " + registered.error());
    }
  });
}

void handle_global_shortcut(const KeyChord& own, webshell::App& app, const KeyChord& chord,
                            webshell::ShortcutState state) {
  // Only the Pressed state counts, so one key press emits start-select once and the release is
  // ignored.
  if (chord == own && state == webshell::ShortcutState::Pressed) emit_start_select(app);
}

void quit_application(webshell::App& app, int code) {
  // Posting the exit to the event loop is tried first; only when that fails are cleanup and
  // std::exit called here.
  if (app.post_to_event_loop_exit(code)) return;
  app.cleanup_before_exit();
  std::exit(code);
}

void handle_tray_menu(webshell::App& app, const std::string& id) {
  if (id == "open_app") {
    show_main_window(app);
  } else if (id == "select") {
    emit_start_select(app);
  } else if (id == "exit") {
    quit_application(app, 0);
  }
}

void handle_tray_click(webshell::App& app, const webshell::TrayIconEvent& event) {
  // Only the release of a left click counts, so one click shows the window once.
  if (event.kind == webshell::TrayEventKind::Click && event.button == webshell::MouseButton::Left &&
      event.state == webshell::ButtonState::Up) {
    show_main_window(app);
  }
}

}  // namespace lumarello
