// The stock permission catalogues of the shell's services, as the program installs them
// beside the page's permission set. Only what the check and the resolution need is kept:
// no descriptions, platform lists or scope schemas.
#pragma once

#include <map>
#include <string>

#include "webshell/permissions.hpp"

namespace lumarello {

// The fifteen catalogues, keyed by catalogue name.
std::map<std::string, webshell::PermissionCatalogue> stock_permission_catalogues();

}  // namespace lumarello
