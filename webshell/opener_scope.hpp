// The address check of the opener service's open-URL operation.
#pragma once

#include <string_view>

#include "webshell/permissions.hpp"
#include "webshell/result.hpp"

namespace webshell {

// Succeeds when the URL matches a pattern of the opener group's global allow list and none of
// its deny list ("*" spans any run of characters, "/" included; case-sensitive). Otherwise,
// and when the group has no global scope, fails with "Not allowed to open url " + the URL.
Result<void> check_opener_url(const PermissionAuthority& authority, std::string_view url);

}  // namespace webshell
