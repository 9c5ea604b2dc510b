// The setup step: start-hidden switch, log-in start, close-to-hide, tray, PrintScreen, first show.
#include <cstdio>

#include "host/host.hpp"
#include "platform/process.hpp"

namespace lumarello {

// Needs an argument equal to the flag; "--start-hidden=1" or a prefix of it does not count.
bool has_start_hidden_flag() {
  for (const std::string& argument : platform::process_arguments()) {
    if (argument == START_HIDDEN_FLAG) return true;
  }
  return false;
}

// The quotes keep a path with spaces as one argument: "/opt/x y" gives "\"/opt/x y\"
// --start-hidden".
std::string login_command(const std::string& executable_path) {
  return "\"" + executable_path + "\" " + std::string(START_HIDDEN_FLAG);
}

// With the top bit set the code is shown in hex, so -1 gives "exit code: 0xffffffff", while 3
// gives "exit code: 3".
std::string exit_status_text(int code) {
  auto bits = static_cast<std::uint32_t>(code);
  if (bits & 0x80000000u) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", bits);
    return std::string("exit code: 0x") + hex;
  }
  return "exit code: " + std::to_string(code);
}

// Runs on every start, and /f overwrites the value each time; every failure is only logged, so
// setup goes on.
void register_login_start() {
  auto path = platform::current_executable_path();
  if (!path) {
    print_error_line("Lumarello startup registration skipped: could not locate exe: " + path.error());
    return;
  }
  auto child = platform::new_child_process("reg");
  for (std::string argument :
       {std::string("add"), std::string(RUN_KEY), std::string("/v"), std::string(LOGIN_VALUE_NAME), std::string("/t"),
        std::string("REG_SZ"), std::string("/d"), login_command(path.value()), std::string("/f")}) {
    platform::add_child_argument(child, std::move(argument));
  }
  auto status = platform::run_child_and_wait(child);
  // A child that could not be run and a child that ran but returned a nonzero status are reported
  // with different texts.
  if (!status) {
    print_error_line("Lumarello startup registration failed: " + status.error());
  } else if (status.value() != 0) {
    print_error_line("Lumarello startup registration failed with status: " + exit_status_text(status.value()));
  }
}

// The close is vetoed and the window only hidden, so it stays alive and the tray or
// show_main_window can bring it back.
void handle_main_window_event(webshell::App& app, webshell::WindowEvent& event) {
  if (event.kind() != webshell::WindowEventKind::CloseRequested) return;
  event.veto_close();
  if (auto window = app.find_window_by_label(MAIN_WINDOW_LABEL)) (void)window->hide();
}

void attach_close_to_hide(webshell::App& app) {
  auto window = app.find_window_by_label(MAIN_WINDOW_LABEL);
  if (!window) return;
  // The lambda holds its own App copy rather than setup's reference; mutable because
  // handle_main_window_event takes a non-const App&.
  window->on_window_event([app](webshell::WindowEvent& event) mutable { handle_main_window_event(app, event); });
}

// Close-to-hide is attached before the window is first shown, so a close request is already
// vetoed; a hidden start hides the window explicitly.
bool setup_app(webshell::App& app) {
  webshell::App handle = app;
  bool start_hidden = has_start_hidden_flag();
  register_login_start();
  attach_close_to_hide(app);
  build_tray(app);
  register_print_screen(app);
  if (!start_hidden) {
    show_main_window(handle);
  } else if (auto window = handle.find_window_by_label(MAIN_WINDOW_LABEL)) {
    (void)window->hide();
  }
  return true;
}

}  // namespace lumarello
