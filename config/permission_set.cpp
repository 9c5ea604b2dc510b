/*
 * Builds the page's permission set from a constant key list, without calling the resolver. Every
 * allowed key gets the same single grant for local content in the main window. The fs and opener
 * global scopes match what the defaults of those two catalogues resolve to.
 * build_page_permission_authority pairs this set with the stock catalogues.
 */
#include "config/permission_set.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "config/permission_catalogues.hpp"

namespace lumarello {

using webshell::PagePermissionSet;
using webshell::PermissionGrant;
using webshell::PermissionScope;
using webshell::ScopeValue;

namespace {

// Same text as MAIN_WINDOW_LABEL, the label used by the window definition.
constexpr std::string_view kMainWindow = "main";

// The list covers the groups' default operations, plus extras such as window hide, show and
// set_focus, and the two fs scope names that the fs default grants as commands.
constexpr std::string_view kAllowedKeys[] = {
    "plugin:app|bundle_type",
    "plugin:app|identifier",
    "plugin:app|name",
    "plugin:app|register_listener",
    "plugin:app|remove_listener",
    "plugin:app|supports_multiple_windows",
    "plugin:app|version",
    "plugin:app|webshell_version",
    "plugin:dialog|message",
    "plugin:dialog|open",
    "plugin:dialog|save",
    "plugin:event|emit",
    "plugin:event|emit_to",
    "plugin:event|listen",
    "plugin:event|unlisten",
    "plugin:fs|exists",
    "plugin:fs|mkdir",
    "plugin:fs|read_dir",
    "plugin:fs|read_file",
    "plugin:fs|read_text_file",
    "plugin:fs|read_text_file_lines",
    "plugin:fs|read_text_file_lines_next",
    "plugin:fs|scope-app-index",
    "plugin:fs|scope-app-recursive",
    "plugin:image|from_bytes",
    "plugin:image|from_path",
    "plugin:image|new",
    "plugin:image|rgba",
    "plugin:image|size",
    "plugin:menu|append",
    "plugin:menu|create_default",
    "plugin:menu|get",
    "plugin:menu|insert",
    "plugin:menu|is_checked",
    "plugin:menu|is_enabled",
    "plugin:menu|items",
    "plugin:menu|new",
    "plugin:menu|popup",
    "plugin:menu|prepend",
    "plugin:menu|remove",
    "plugin:menu|remove_at",
    "plugin:menu|set_accelerator",
    "plugin:menu|set_as_app_menu",
    "plugin:menu|set_as_help_menu_for_nsapp",
    "plugin:menu|set_as_window_menu",
    "plugin:menu|set_as_windows_menu_for_nsapp",
    "plugin:menu|set_checked",
    "plugin:menu|set_enabled",
    "plugin:menu|set_icon",
    "plugin:menu|set_text",
    "plugin:menu|text",
    "plugin:opener|open_url",
    "plugin:opener|reveal_item_in_dir",
    "plugin:path|basename",
    "plugin:path|dirname",
    "plugin:path|extname",
    "plugin:path|is_absolute",
    "plugin:path|join",
    "plugin:path|normalize",
    "plugin:path|resolve",
    "plugin:path|resolve_directory",
    "plugin:resources|close",
    "plugin:tray|get_by_id",
    "plugin:tray|new",
    "plugin:tray|remove_by_id",
    "plugin:tray|set_icon",
    "plugin:tray|set_icon_as_template",
    "plugin:tray|set_icon_with_as_template",
    "plugin:tray|set_menu",
    "plugin:tray|set_show_menu_on_left_click",
    "plugin:tray|set_temp_dir_path",
    "plugin:tray|set_title",
    "plugin:tray|set_tooltip",
    "plugin:tray|set_visible",
    "plugin:webview|get_all_webviews",
    "plugin:webview|internal_toggle_devtools",
    "plugin:webview|webview_position",
    "plugin:webview|webview_size",
    "plugin:window|activity_name",
    "plugin:window|available_monitors",
    "plugin:window|current_monitor",
    "plugin:window|cursor_position",
    "plugin:window|get_all_windows",
    "plugin:window|hide",
    "plugin:window|inner_position",
    "plugin:window|inner_size",
    "plugin:window|internal_toggle_maximize",
    "plugin:window|is_always_on_top",
    "plugin:window|is_closable",
    "plugin:window|is_decorated",
    "plugin:window|is_enabled",
    "plugin:window|is_focused",
    "plugin:window|is_fullscreen",
    "plugin:window|is_maximizable",
    "plugin:window|is_maximized",
    "plugin:window|is_minimizable",
    "plugin:window|is_minimized",
    "plugin:window|is_resizable",
    "plugin:window|is_visible",
    "plugin:window|maximize",
    "plugin:window|monitor_from_point",
    "plugin:window|outer_position",
    "plugin:window|outer_size",
    "plugin:window|primary_monitor",
    "plugin:window|scale_factor",
    "plugin:window|scene_identifier",
    "plugin:window|set_always_on_top",
    "plugin:window|set_focus",
    "plugin:window|show",
    "plugin:window|theme",
    "plugin:window|title",
    "plugin:window|unmaximize",
    "plugin:window|unminimize",
};

// adjacent_find with greater_equal finds the first key that is not strictly below its successor,
// so a duplicate or out-of-order entry fails the build; for example, placing set_focus after show
// would not compile.
static_assert(std::ranges::adjacent_find(kAllowedKeys, std::ranges::greater_equal{}) == std::end(kAllowedKeys),
              "allowed keys must be unique and in ascending byte order");

// These are the same four patterns that add_opener_extras puts in allow-default-urls.
constexpr std::string_view kOpenerUrlPatterns[] = {"mailto:*", "tel:*", "http://*", "https://*"};

}  // namespace

// Returns a view of the sorted array; no copy is made.
std::span<const std::string_view> page_allowed_keys() { return kAllowedKeys; }

PagePermissionSet page_permission_set() {
  PagePermissionSet set;
  // The fields follow PermissionGrant order: local content, no remote URL pattern, the main
  // window, no webviews listed and no command scope id.
  const PermissionGrant grant{true, std::nullopt, {std::string(kMainWindow)}, {}, std::nullopt};
  for (std::string_view key : kAllowedKeys) {
    // Keys arrive in ascending order, so the end hint places each one after the last key inserted.
    set.allowed_commands.emplace_hint(set.allowed_commands.end(), std::string(key), std::vector{grant});
  }
  // Denied operations and command scopes stay empty.
  set.global_scopes.emplace("fs", PermissionScope{});
  // The empty fs scope is what fs's default yields, because its deny-default permissions carry no
  // values. The opener scope holds the four url values of allow-default-urls, which the resolver
  // would also place globally because that permission names no command.
  PermissionScope opener;
  for (std::string_view pattern : kOpenerUrlPatterns) {
    opener.allow.push_back(ScopeValue{{{"url", std::string(pattern)}}});
  }
  set.global_scopes.emplace("opener", std::move(opener));
  set.has_app_acl = false;
  return set;
}

std::shared_ptr<const webshell::PermissionAuthority> build_page_permission_authority() {
  // Builds fresh catalogues and a fresh set on each call; build_app_context makes the same pairing
  // directly.
  auto catalogues = stock_permission_catalogues();
  auto set = page_permission_set();
  return webshell::new_permission_authority(std::move(catalogues), std::move(set));
}

}  // namespace lumarello
