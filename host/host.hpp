// The program's host: run step, setup step, tray, PrintScreen and the start-select event.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/app_context.hpp"
#include "webshell/shell.hpp"

namespace lumarello {

// setup_app keeps the main window hidden when this exact argument is present, and login_command
// appends it to the command stored for log-in start.
inline constexpr std::string_view START_HIDDEN_FLAG = "--start-hidden";
// reg add writes the log-in command under this key, as a REG_SZ value named LOGIN_VALUE_NAME,
// overwriting any earlier value.
inline constexpr std::string_view RUN_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view LOGIN_VALUE_NAME = "Lumarello";
// Sent to every page, with no payload, by the tray's Select entry and by a PrintScreen press.
inline constexpr std::string_view START_SELECT_EVENT = "lumarello-start-select";
inline constexpr std::string_view CONTEXT_THREAD_NAME = "create-config";  // at most 15 bytes on Linux
// 8 MiB; the error text in build_context_on_thread spells out "8MiB", so it must change along with
// this value.
inline constexpr std::size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;

using KeyChord = webshell::KeyChord;
// handle_global_shortcut compares every reported chord with this whole value, so only this exact
// chord starts a selection.
inline constexpr KeyChord PRINT_SCREEN_SHORTCUT{0, webshell::keycode::kPrintScreen, 117};

// Run step.
int app_main();
[[noreturn]] void run_app();
using ContextBuilder = std::function<AppContext(EmbeddedPageFiles)>;
// Runs builder on its own thread with CONTEXT_THREAD_STACK and waits for it; ends the process with
// status 101 when the thread cannot start or no context comes back.
AppContext build_context_on_thread(EmbeddedPageFiles files, const ContextBuilder& builder = run_context_builder);

// Setup step.
bool setup_app(webshell::App& app);
bool has_start_hidden_flag();
std::string login_command(const std::string& executable_path);
std::string exit_status_text(int code);
void register_login_start();
void attach_close_to_hide(webshell::App& app);
void handle_main_window_event(webshell::App& app, webshell::WindowEvent& event);

// Tray, hotkey, start-select.
void show_main_window(webshell::App& app);
void emit_start_select(webshell::App& app);
void build_tray(webshell::App& app);
void register_print_screen(webshell::App& app);
void handle_tray_menu(webshell::App& app, const std::string& id);
void handle_tray_click(webshell::App& app, const webshell::TrayIconEvent& event);
void handle_global_shortcut(const KeyChord& own, webshell::App& app, const KeyChord& chord,
                            webshell::ShortcutState state);
// Asks the event loop to exit with code; if that request fails, cleans up and exits the process
// directly.
void quit_application(webshell::App& app, int code);

// Writes one line to standard error.
void print_error_line(std::string_view line);

}  // namespace lumarello
