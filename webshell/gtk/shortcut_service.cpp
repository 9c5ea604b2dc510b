// Which shortcut service serves the session: key grabs on an X11 display, the desktop's
// global-shortcut portal under Wayland.
#include "webshell/gtk/display_kind.hpp"
#include "webshell/gtk/state.hpp"

namespace webshell {

std::unique_ptr<ShortcutService> start_shortcut_service(ShellState& state, ShortcutServiceDescription description) {
  if (is_wayland_display()) return start_portal_shortcut_service(state, std::move(description));
  return start_x11_shortcut_service(state, std::move(description));
}

void deliver_shortcut(ShellState& state, const ShortcutHandler& handler, const KeyChord& chord,
                      ShortcutState key_state) {
  if (!handler) return;
  App app(state.self.lock());
  handler(app, chord, key_state);
}

}  // namespace webshell
