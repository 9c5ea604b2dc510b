// The shell's permission authority: which "plugin:" operations a page may call.
//
// A page call is named either by a permission key, "plugin:" + group + "|" + operation
// (an operation of one of the shell's services), or by a bare name (one of the program's
// own commands). The authority decides, before anything runs, whether the call may go ahead:
//   - a call from a page that the shell did not serve from the embedded files (a remote page)
//     is always checked, whatever it names, and is refused unless a grant for a remote origin
//     matches it; with only local grants every remote call is refused, the program's own
//     commands included, with "Command <name> not allowed by ACL";
//   - a call from the local page whose name lacks the "plugin:" prefix goes ahead unchecked,
//     unless the set turns on the own-command check;
//   - any other call is refused when a denied entry for its name matches the caller, goes
//     ahead when an allowed entry does, and is refused otherwise, with the same text.
// A grant matches the caller when its origin does (local, or remote with a URL pattern)
// and one of its window patterns matches the calling window's label or one of its web-view
// patterns matches the calling web view's label.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// "plugin:" + group + "|" + operation; compared as plain bytes.
using PermissionKey = std::string;

inline constexpr std::string_view kPluginPrefix = "plugin:";

PermissionKey make_permission_key(std::string_view group, std::string_view operation);

struct PermissionKeyParts {
  std::string group;
  std::string operation;
};

// Splits "plugin:group|operation"; nullopt when the name lacks the prefix or the "|".
std::optional<PermissionKeyParts> parse_permission_key(std::string_view command);

// Who is calling: the page's origin (local = served from the embedded files) and its window.
struct CallSource {
  bool local = false;
  std::string url;
  std::string window_label;
  std::string webview_label;
};

// One scope entry, such as {"url": "https://*"} or {"path": "$APPDATA/*"}.
struct ScopeValue {
  std::map<std::string, std::string> fields;
  friend bool operator==(const ScopeValue&, const ScopeValue&) = default;
};

struct PermissionScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
  friend bool operator==(const PermissionScope&, const PermissionScope&) = default;
};

struct PermissionGrant {
  bool local = true;
  std::optional<std::string> remote_url_pattern;  // for a remote grant: glob over the page URL
  std::vector<std::string> windows;               // glob patterns over window labels
  std::vector<std::string> webviews;              // glob patterns over web-view labels
  std::optional<std::uint64_t> scope_id;          // into PagePermissionSet::command_scopes
  friend bool operator==(const PermissionGrant&, const PermissionGrant&) = default;
};

struct PagePermissionSet {
  std::map<std::string, std::vector<PermissionGrant>> allowed_commands;
  std::map<std::string, std::vector<PermissionGrant>> denied_commands;
  std::map<std::uint64_t, PermissionScope> command_scopes;
  std::map<std::string, PermissionScope> global_scopes;
  // Whether calls without the "plugin:" prefix from the local page are checked too.
  bool has_app_acl = false;
  friend bool operator==(const PagePermissionSet&, const PagePermissionSet&) = default;
};

// A permission of a service's catalogue: the operations it allows or denies, or, when it
// names none, scope values for its whole group.
struct CataloguePermission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
  friend bool operator==(const CataloguePermission&, const CataloguePermission&) = default;
};

// Members are references: "allow-show" (same catalogue) or "core:path:default" (another
// catalogue's set, named by everything before the last ':').
struct CatalogueSet {
  std::string identifier;
  std::vector<std::string> permissions;
  friend bool operator==(const CatalogueSet&, const CatalogueSet&) = default;
};

struct PermissionCatalogue {
  std::string name;
  std::vector<std::string> default_set;  // members of the set "default"
  std::map<std::string, CataloguePermission> permissions;
  std::map<std::string, CatalogueSet> sets;
  friend bool operator==(const PermissionCatalogue&, const PermissionCatalogue&) = default;
};

class PermissionAuthority {
 public:
  PermissionAuthority(std::map<std::string, PermissionCatalogue> catalogues, PagePermissionSet set);

  // nullopt when the call may go ahead; otherwise the text it is rejected with.
  std::optional<std::string> authorize(const CallSource& source, std::string_view command) const;

  // The global scope of a group ("opener", "fs"), or nullptr.
  const PermissionScope* global_scope(std::string_view group) const;

  const PagePermissionSet& permission_set() const { return set_; }
  const std::map<std::string, PermissionCatalogue>& catalogues() const { return catalogues_; }

 private:
  std::map<std::string, PermissionCatalogue> catalogues_;
  PagePermissionSet set_;
};

std::shared_ptr<const PermissionAuthority> new_permission_authority(
    std::map<std::string, PermissionCatalogue> catalogues, PagePermissionSet set);

// The text a refused call fails with.
std::string acl_rejection_text(std::string_view command);

// The text for a call that passed the check but names an operation the shell does not
// carry out (for example a key that names a path scope rather than an operation).
std::string unsupported_operation_text(std::string_view command);

// Glob match used by scopes and label patterns: "*" matches any run of characters
// ("/" included), "?" one character; case-sensitive.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace webshell
