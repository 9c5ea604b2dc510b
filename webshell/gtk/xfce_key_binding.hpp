// The binding that XFCE's settings give a key, read from xfconf on the session bus.
#pragma once

#include <optional>
#include <string>

#include "webshell/held_key_text.hpp"

namespace webshell {

// `accelerator` is the key in GTK's accelerator notation, as XFCE stores it ("Print",
// "<Alt>Print"). None when no xfconf runs on the session bus or it binds nothing to the key.
std::optional<DesktopKeyBinding> xfce_key_binding(const std::string& accelerator);

}  // namespace webshell
