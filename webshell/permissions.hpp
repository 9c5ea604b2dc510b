// The shell's permission authority: which "plugin:" operations a page may call.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webshell {

// Who is calling: the page's origin (local = served from the embedded files) and its window.
struct CallSource {
  bool local = false;
  std::string url;
  std::string window_label;
  std::string webview_label;
};

struct ScopeValue {
  std::map<std::string, std::string> fields;
};

struct PermissionScope {
  std::vector<ScopeValue> allow;
  std::vector<ScopeValue> deny;
};

struct PermissionGrant {
  bool local = true;
  std::optional<std::string> remote_url_pattern;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  std::optional<std::uint64_t> scope_id;
};

struct PagePermissionSet {
  std::map<std::string, std::vector<PermissionGrant>> allowed_commands;
  std::map<std::string, std::vector<PermissionGrant>> denied_commands;
  std::map<std::uint64_t, PermissionScope> command_scopes;
  std::map<std::string, PermissionScope> global_scopes;
  bool has_app_acl = false;
};

struct CataloguePermission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
  std::optional<std::vector<ScopeValue>> scope_allow;
  std::optional<std::vector<ScopeValue>> scope_deny;
};

struct CatalogueSet {
  std::string identifier;
  std::vector<std::string> permissions;
};

struct PermissionCatalogue {
  std::string name;
  std::vector<std::string> default_set;
  std::map<std::string, CataloguePermission> permissions;
  std::map<std::string, CatalogueSet> sets;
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

// Glob match used by scopes and label patterns: "*" matches any run of characters
// ("/" included), "?" one character; case-sensitive.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace webshell
