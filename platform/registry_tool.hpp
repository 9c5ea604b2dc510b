// The registry console tool's one use here, an "add" of a text value under the per-user Run key,
// carried out as the desktop's autostart entry on systems without a registry.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "webshell/result.hpp"

namespace lumarello::platform {

inline constexpr const char* kRegistryToolName = "reg";

// Takes the tool's arguments and answers as the tool would: exit status 0 on success, 1 for
// arguments it does not understand, a start error with the system's text when the entry cannot
// be written.
webshell::Result<int> run_registry_tool(const std::vector<std::string>& arguments);

// The autostart entry's path: $XDG_CONFIG_HOME/autostart/<the application identifier>.desktop.
std::string autostart_entry_path();

// The autostart entry with the program's own keys (Type, Name, Comment, Exec, Icon, Terminal)
// set, `exec` being the Exec command before the entry's own escaping. Every other line of an
// existing entry stays as it was: the desktop's switches (Hidden, X-GNOME-Autostart-enabled),
// other keys, groups and comments. Without an existing entry, a new one that is enabled.
std::string merge_autostart_entry(const std::optional<std::string>& existing, const std::string& exec);

// Quotes one argument for the Exec key of a desktop entry.
std::string quote_exec_argument(const std::string& argument);

}  // namespace lumarello::platform
