// The words of a shortcut that another program holds: what the user reads on standard error, in
// one line, with where the desktop keeps that key's binding when the desktop says so.
#pragma once

#include <optional>
#include <string>

namespace webshell {

// A key binding as the desktop stores it.
struct DesktopKeyBinding {
  // Which of the desktop's shortcut lists holds it: "commands" (programs started by a key) or
  // "xfwm4" (the window manager's own actions).
  std::string group;
  std::string property;  // where in the xfconf channel "xfce4-keyboard-shortcuts"
  std::string action;    // the command or window-manager action bound to the key
};

// `key` is the key as the desktop names it ("Print", "<Alt>Print").
std::string held_key_text(const std::string& key, const std::optional<DesktopKeyBinding>& binding);

}  // namespace webshell
