/*
 * Builds the stock permission catalogues from static tables. Most catalogues come from
 * OperationRows: each operation gets an allow-/deny- permission pair, and each operation marked
 * for the default set adds its allow name to that set. Dialog and opener then get extra entries.
 * The fs catalogue is built separately, with grouped command permissions, per-folder path scopes
 * and sets pairing the two. Core holds only a default set that points at each core group's own
 * default.
 */
#include "config/permission_catalogues.hpp"

#include <initializer_list>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace lumarello {

using webshell::CataloguePermission;
using webshell::CatalogueSet;
using webshell::PermissionCatalogue;
using webshell::ScopeValue;

namespace {

using Names = std::span<const std::string_view>;

// Most catalogues are nothing but one allow and one deny permission per operation.
// `in_default` are the operations whose allow permission the default set takes.
struct OperationRows {
  // Catalogue key as used in references, e.g. "core:window"; the resolver strips "core:" from it
  // to get the command group.
  std::string_view name;
  Names in_default;
  // Operations that get a permission pair but stay out of the default set; an empty list ({}) adds
  // nothing.
  Names others;
};

// These eight operations match the plugin:app keys in the page's allowed list.
constexpr std::string_view kAppDefault[] = {
    "bundle_type", "identifier",       "name", "register_listener", "remove_listener", "supports_multiple_windows",
    "version",     "webshell_version",
};
constexpr std::string_view kAppOthers[] = {
    "app_hide", "app_show", "default_window_icon", "exit", "restart", "set_app_theme", "set_dock_visibility",
};

constexpr std::string_view kEventDefault[] = {"emit", "emit_to", "listen", "unlisten"};

constexpr std::string_view kImageDefault[] = {"from_bytes", "from_path", "new", "rgba", "size"};

constexpr std::string_view kMenuDefault[] = {
    "append",
    "create_default",
    "get",
    "insert",
    "is_checked",
    "is_enabled",
    "items",
    "new",
    "popup",
    "prepend",
    "remove",
    "remove_at",
    "set_accelerator",
    "set_as_app_menu",
    "set_as_help_menu_for_nsapp",
    "set_as_window_menu",
    "set_as_windows_menu_for_nsapp",
    "set_checked",
    "set_enabled",
    "set_icon",
    "set_text",
    "text",
};

constexpr std::string_view kPathDefault[] = {
    "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory",
};

constexpr std::string_view kResourcesDefault[] = {"close"};

constexpr std::string_view kTrayDefault[] = {
    "get_by_id",
    "new",
    "remove_by_id",
    "set_icon",
    "set_icon_as_template",
    "set_icon_with_as_template",
    "set_menu",
    "set_show_menu_on_left_click",
    "set_temp_dir_path",
    "set_title",
    "set_tooltip",
    "set_visible",
};

constexpr std::string_view kWebviewDefault[] = {
    "get_all_webviews",
    "internal_toggle_devtools",
    "webview_position",
    "webview_size",
};
constexpr std::string_view kWebviewOthers[] = {
    "clear_all_browsing_data",
    "create_webview",
    "create_webview_window",
    "print",
    "reparent",
    "set_webview_auto_resize",
    "set_webview_background_color",
    "set_webview_focus",
    "set_webview_position",
    "set_webview_size",
    "set_webview_zoom",
    "webview_close",
    "webview_hide",
    "webview_show",
};

constexpr std::string_view kWindowDefault[] = {
    "activity_name",      "available_monitors", "current_monitor", "cursor_position",
    "get_all_windows",    "inner_position",     "inner_size",      "internal_toggle_maximize",
    "is_always_on_top",   "is_closable",        "is_decorated",    "is_enabled",
    "is_focused",         "is_fullscreen",      "is_maximizable",  "is_maximized",
    "is_minimizable",     "is_minimized",       "is_resizable",    "is_visible",
    "monitor_from_point", "outer_position",     "outer_size",      "primary_monitor",
    "scale_factor",       "scene_identifier",   "theme",           "title",
};
// These are reachable only through explicit allow- references; the page's key list includes some
// of them, such as hide, show and set_focus.
constexpr std::string_view kWindowOthers[] = {
    "center",
    "close",
    "create",
    "destroy",
    "hide",
    "maximize",
    "minimize",
    "request_user_attention",
    "set_always_on_bottom",
    "set_always_on_top",
    "set_background_color",
    "set_badge_count",
    "set_badge_label",
    "set_closable",
    "set_content_protected",
    "set_cursor_grab",
    "set_cursor_icon",
    "set_cursor_position",
    "set_cursor_visible",
    "set_decorations",
    "set_effects",
    "set_enabled",
    "set_focus",
    "set_focusable",
    "set_fullscreen",
    "set_icon",
    "set_ignore_cursor_events",
    "set_max_size",
    "set_maximizable",
    "set_min_size",
    "set_minimizable",
    "set_overlay_icon",
    "set_position",
    "set_progress_bar",
    "set_resizable",
    "set_shadow",
    "set_simple_fullscreen",
    "set_size",
    "set_size_constraints",
    "set_skip_taskbar",
    "set_theme",
    "set_title",
    "set_title_bar_style",
    "set_visible_on_all_workspaces",
    "show",
    "start_dragging",
    "start_resize_dragging",
    "toggle_maximize",
    "unmaximize",
    "unminimize",
};

constexpr std::string_view kClipboardOthers[] = {
    "clear", "read_image", "read_text", "write_html", "write_image", "write_text",
};

constexpr std::string_view kDialogDefault[] = {"message", "open", "save"};

constexpr std::string_view kGlobalShortcutOthers[] = {
    "is_registered", "register", "register_all", "unregister", "unregister_all",
};

constexpr std::string_view kOpenerDefault[] = {"open_url", "reveal_item_in_dir"};
constexpr std::string_view kOpenerOthers[] = {"open_path"};

// Thirteen catalogues. A row with an empty in_default, such as clipboard-manager, gets an empty
// default set, so referencing its default resolves to nothing rather than failing.
constexpr OperationRows kOperationCatalogues[] = {
    {"clipboard-manager", {}, kClipboardOthers},
    {"core:app", kAppDefault, kAppOthers},
    {"core:event", kEventDefault, {}},
    {"core:image", kImageDefault, {}},
    {"core:menu", kMenuDefault, {}},
    {"core:path", kPathDefault, {}},
    {"core:resources", kResourcesDefault, {}},
    {"core:tray", kTrayDefault, {}},
    {"core:webview", kWebviewDefault, kWebviewOthers},
    {"core:window", kWindowDefault, kWindowOthers},
    {"dialog", kDialogDefault, {}},
    {"global-shortcut", {}, kGlobalShortcutOthers},
    {"opener", kOpenerDefault, kOpenerOthers},
};

// The file-access service's operations, each with its own allow/deny pair.
constexpr std::string_view kFsOperations[] = {
    "close",
    "copy_file",
    "create",
    "exists",
    "fstat",
    "ftruncate",
    "lstat",
    "mkdir",
    "open",
    "read",
    "read_dir",
    "read_file",
    "read_text_file",
    "read_text_file_lines",
    "read_text_file_lines_next",
    "remove",
    "rename",
    "seek",
    "size",
    "stat",
    "truncate",
    "unwatch",
    "watch",
    "write",
    "write_file",
    "write_text_file",
};

// Permissions of the file-access catalogue that allow several operations at once.
struct GroupedRows {
  std::string_view identifier;
  // Commands are listed verbatim, not as permission references, so each name becomes an allowed
  // command of the grouped permission.
  std::initializer_list<std::string_view> commands;
};

// read-files and write-files are narrower copies of read-all and write-all; for example,
// write-files is write-all without mkdir.
const GroupedRows kFsGrouped[] = {
    {"read-all",
     {"close", "exists", "fstat", "lstat", "open", "read", "read_dir", "read_file", "read_text_file",
      "read_text_file_lines", "read_text_file_lines_next", "seek", "size", "stat", "unwatch", "watch"}},
    {"read-dirs", {"exists", "read_dir"}},
    {"read-files",
     {"close", "exists", "open", "read", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next", "seek"}},
    {"read-meta", {"exists", "fstat", "lstat", "read_dir", "size", "stat"}},
    {"write-all",
     {"close", "copy_file", "create", "ftruncate", "mkdir", "open", "remove", "rename", "seek", "truncate", "write",
      "write_file", "write_text_file"}},
    {"write-files",
     {"close", "copy_file", "create", "ftruncate", "open", "remove", "rename", "seek", "truncate", "write",
      "write_file", "write_text_file"}},
    {"create-dirs", {"mkdir"}},
    {"remove-all", {"remove"}},
    {"watch-all", {"unwatch", "watch"}},
    // These two list path-scope names among their commands, as the stock catalogue does.
    {"create-app-specific-dirs", {"mkdir", "scope-app-index"}},
    {"read-app-specific-dirs-recursive",
     {"read_dir", "read_file", "read_text_file", "read_text_file_lines", "read_text_file_lines_next", "exists",
      "scope-app-recursive"}},
};

// Base folders with path scopes; "app" covers every folder of the application's own.
struct FolderRows {
  std::string_view name;
  // Each variable yields one value in scope-<name> and two each in the -index and -recursive
  // scopes, so "app" gets 5, 10 and 10 values.
  std::initializer_list<std::string_view> variables;
};

const FolderRows kFsFolders[] = {
    {"app", {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA", "$APPCACHE", "$APPLOG"}},
    {"appcache", {"$APPCACHE"}},
    {"appconfig", {"$APPCONFIG"}},
    {"appdata", {"$APPDATA"}},
    {"applocaldata", {"$APPLOCALDATA"}},
    {"applog", {"$APPLOG"}},
    {"audio", {"$AUDIO"}},
    {"cache", {"$CACHE"}},
    {"config", {"$CONFIG"}},
    {"data", {"$DATA"}},
    {"desktop", {"$DESKTOP"}},
    {"document", {"$DOCUMENT"}},
    {"download", {"$DOWNLOAD"}},
    {"exe", {"$EXE"}},
    {"font", {"$FONT"}},
    {"home", {"$HOME"}},
    {"localdata", {"$LOCALDATA"}},
    {"log", {"$LOG"}},
    {"picture", {"$PICTURE"}},
    {"public", {"$PUBLIC"}},
    {"resource", {"$RESOURCE"}},
    {"runtime", {"$RUNTIME"}},
    {"temp", {"$TEMP"}},
    {"template", {"$TEMPLATE"}},
    {"video", {"$VIDEO"}},
};

// Each folder's sets pair one grouped permission with one of the folder's scopes.
struct FolderSetRows {
  std::string_view suffix;
  std::string_view grouped;
  // Appended to "scope-" plus the folder name, e.g. "-index" gives "scope-desktop-index".
  std::string_view scope_suffix;
};

// Across 25 folders these six rows make 150 sets, e.g. allow-desktop-read = {read-all,
// scope-desktop-index}.
constexpr FolderSetRows kFsFolderSets[] = {
    {"read", "read-all", "-index"},   {"read-recursive", "read-all", "-recursive"},
    {"write", "write-all", "-index"}, {"write-recursive", "write-all", "-recursive"},
    {"meta", "read-meta", "-index"},  {"meta-recursive", "read-meta", "-recursive"},
};

// "set_focus" gives "set-focus".
std::string hyphenated(std::string_view operation) {
  std::string out(operation);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

// Gives allow-set-focus for set_focus. add_pair and operation_catalogue both use it, so the
// default set names exactly the permission that add_pair created.
std::string allow_name(std::string_view operation) { return "allow-" + hyphenated(operation); }

void add_permission(PermissionCatalogue& catalogue, CataloguePermission permission) {
  // The key is copied out before the permission is moved into the container, so it never refers to
  // the object being moved.
  std::string identifier = permission.identifier;
  catalogue.permissions.emplace(std::move(identifier), std::move(permission));
}

void add_commands(PermissionCatalogue& catalogue, std::string identifier, std::vector<std::string> allow,
                  std::vector<std::string> deny) {
  // Command permissions carry no scope values, so the resolver gives their grants no scope id.
  add_permission(catalogue, CataloguePermission{std::move(identifier), std::move(allow), std::move(deny), {}, {}});
}

void add_pair(PermissionCatalogue& catalogue, std::string_view operation) {
  // For "exists" this adds allow-exists (allow [exists]) and deny-exists (deny [exists]).
  add_commands(catalogue, allow_name(operation), {std::string(operation)}, {});
  add_commands(catalogue, "deny-" + hyphenated(operation), {}, {std::string(operation)});
}

void add_set(PermissionCatalogue& catalogue, std::string identifier, std::vector<std::string> members) {
  std::string key = identifier;
  // Sets are kept apart from permissions; the resolver rejects a name found in both as ambiguous.
  catalogue.sets.emplace(std::move(key), CatalogueSet{std::move(identifier), std::move(members)});
}

ScopeValue scope_value(std::string_view key, std::string value) {
  return ScopeValue{{{std::string(key), std::move(value)}}};
}

PermissionCatalogue operation_catalogue(const OperationRows& rows) {
  PermissionCatalogue catalogue;
  catalogue.name = std::string(rows.name);
  // The default set follows table order, e.g. core:event's default is allow-emit, allow-emit-to,
  // allow-listen, allow-unlisten.
  for (std::string_view operation : rows.in_default) {
    add_pair(catalogue, operation);
    catalogue.default_set.push_back(allow_name(operation));
  }
  // Operations outside the default set get only the pair, so their allow names must be referenced
  // explicitly, e.g. core:window:allow-show.
  for (std::string_view operation : rows.others) add_pair(catalogue, operation);
  return catalogue;
}

// Adds allow-/deny- versions of ask and confirm, all tied to the message command, so allow-ask
// grants the same key as allow-message.
void add_dialog_extras(PermissionCatalogue& dialog) {
  // Asking and confirming are message dialogs with other buttons.
  for (std::string_view kind : {"ask", "confirm"}) {
    add_commands(dialog, "allow-" + std::string(kind), {"message"}, {});
    add_commands(dialog, "deny-" + std::string(kind), {}, {"message"});
  }
}

// Adds a scope-only permission holding four url patterns and puts it in the default set, so
// resolving opener's default feeds these patterns into the opener group's global scope.
void add_opener_extras(PermissionCatalogue& opener) {
  std::vector<ScopeValue> urls;
  for (std::string_view pattern : {"mailto:*", "tel:*", "http://*", "https://*"}) {
    urls.push_back(scope_value("url", std::string(pattern)));
  }
  add_permission(opener, CataloguePermission{"allow-default-urls", {}, {}, std::move(urls), {}});
  opener.default_set.push_back("allow-default-urls");
}

PermissionCatalogue fs_catalogue() {
  PermissionCatalogue fs;
  fs.name = "fs";
  // The 26 operations give 52 pair permissions, e.g. allow-read-text-file.
  for (std::string_view operation : kFsOperations) add_pair(fs, operation);
  for (const GroupedRows& grouped : kFsGrouped) {
    add_commands(fs, std::string(grouped.identifier),
                 std::vector<std::string>(grouped.commands.begin(), grouped.commands.end()), {});
  }
  for (const FolderRows& folder : kFsFolders) {
    // For example, folder "desktop" gives scope-desktop, scope-desktop-index and
    // scope-desktop-recursive.
    const std::string scope = "scope-" + std::string(folder.name);
    std::vector<ScopeValue> itself;
    std::vector<ScopeValue> index;
    std::vector<ScopeValue> recursive;
    for (std::string_view variable : folder.variables) {
      const std::string base(variable);
      itself.push_back(scope_value("path", base));
      index.push_back(scope_value("path", base));
      index.push_back(scope_value("path", base + "/*"));
      recursive.push_back(scope_value("path", base));
      recursive.push_back(scope_value("path", base + "/**"));
    }
    // Scope permissions name no commands, so the resolver merges their values into the fs global
    // scope instead of issuing grants.
    add_permission(fs, CataloguePermission{scope, {}, {}, std::move(itself), {}});
    add_permission(fs, CataloguePermission{scope + "-index", {}, {}, std::move(index), {}});
    add_permission(fs, CataloguePermission{scope + "-recursive", {}, {}, std::move(recursive), {}});
    for (const FolderSetRows& set : kFsFolderSets) {
      add_set(fs, "allow-" + std::string(folder.name) + "-" + std::string(set.suffix),
              {std::string(set.grouped), scope + std::string(set.scope_suffix)});
    }
  }
  // Keeps the web view's own data folders out of reach; they add no values of their own.
  add_permission(fs, CataloguePermission{"deny-webview-data-linux", {}, {}, {}, {}});
  add_permission(fs, CataloguePermission{"deny-webview-data-windows", {}, {}, {}, {}});
  // Resolving deny-default reaches two permissions that have no commands and no values, which
  // still creates an empty fs global scope.
  add_set(fs, "deny-default", {"deny-webview-data-linux", "deny-webview-data-windows"});
  // The default set names the two grouped permissions directly, not folder sets. It therefore
  // grants mkdir, the read commands and the scope names those two list as commands, but adds no
  // path values.
  fs.default_set = {"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"};
  return fs;
}

// Core has no permissions of its own. Its default set holds full references such as
// "core:app:default", which the resolver splits at the last colon to reach each group catalogue's
// default.
PermissionCatalogue core_catalogue() {
  PermissionCatalogue core;
  core.name = "core";
  // These are the nine core: catalogues in kOperationCatalogues.
  for (std::string_view group : {"app", "event", "image", "menu", "path", "resources", "tray", "webview", "window"}) {
    core.default_set.push_back("core:" + std::string(group) + ":default");
  }
  return core;
}

}  // namespace

std::map<std::string, PermissionCatalogue> stock_permission_catalogues() {
  std::map<std::string, PermissionCatalogue> catalogues;
  for (const OperationRows& rows : kOperationCatalogues) {
    catalogues.emplace(std::string(rows.name), operation_catalogue(rows));
  }
  // at() relies on the loop above having created dialog and opener; without them it throws
  // std::out_of_range.
  add_dialog_extras(catalogues.at("dialog"));
  add_opener_extras(catalogues.at("opener"));
  // fs and core are not in kOperationCatalogues, so these calls add new keys, giving fifteen
  // catalogues in all.
  catalogues.emplace("fs", fs_catalogue());
  catalogues.emplace("core", core_catalogue());
  return catalogues;
}

}  // namespace lumarello
