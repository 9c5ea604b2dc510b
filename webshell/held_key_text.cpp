// XFCE keeps its key bindings in one xfconf channel, in two lists that its settings show on two
// pages; any other desktop's binding cannot be read from outside, so the words stay general.
#include "webshell/held_key_text.hpp"

namespace webshell {

std::string held_key_text(const std::string& key, const std::optional<DesktopKeyBinding>& binding) {
  std::string held = "another program holds the " + key + " key";
  if (!binding) {
    return held +
           " (a desktop keyboard shortcut or another screenshot tool); free the key there and start the "
           "program again";
  }
  const bool window_manager = binding->group == "xfwm4";
  std::string what = window_manager ? "the window manager's action \"" + binding->action + "\""
                                    : "\"" + binding->action + "\"";
  std::string page = window_manager ? "Settings \u2192 Window Manager \u2192 Keyboard"
                                    : "Settings \u2192 Keyboard \u2192 Application Shortcuts";
  return held + ": XFCE's keyboard shortcuts bind it to " + what + " (xfconf channel xfce4-keyboard-shortcuts, " +
         binding->property + "); change it in " + page;
}

}  // namespace webshell
