// Turns a capability (references to catalogue permissions and sets, for some windows and an
// origin) into the permission set that the authority checks against. The program ships the
// resolved set; this is how that set is derived from the catalogues.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "webshell/permissions.hpp"
#include "webshell/result.hpp"

namespace lumarello {

struct Capability {
  // Each reference names its catalogue: "core:default", "core:window:allow-show".
  std::vector<std::string> permissions;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::optional<std::string> remote_url_pattern;
};

// Replaces sets by their members until only permissions remain (each reached once), then adds
// one grant per allowed or denied operation, under "plugin:" + group + "|" + operation, the
// group being the catalogue name without "core:"; a permission that names no operation adds
// its scope values to its group's global scope instead. Fails on an unknown or ambiguous
// reference and on a set that contains itself.
webshell::Result<webshell::PagePermissionSet> resolve_capability(
    const std::map<std::string, webshell::PermissionCatalogue>& catalogues, const Capability& capability);

}  // namespace lumarello
