// What the page in window "main", served from the embedded files, may call of the shell's
// own operations; compiled in, in resolved form, so nothing is resolved at start-up.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include "webshell/permissions.hpp"

namespace lumarello {

// The allowed keys, in ascending byte order.
std::span<const std::string_view> page_allowed_keys();

// The stored set: each allowed key with one grant (local origin, window "main", no web
// views, no scope reference), nothing denied, no command scopes, and the global scopes
// "fs" (empty) and "opener" (the four URL patterns the page may open).
webshell::PagePermissionSet page_permission_set();

// The stock catalogues and the stored set, handed to the shell's authority.
std::shared_ptr<const webshell::PermissionAuthority> build_page_permission_authority();

}  // namespace lumarello
