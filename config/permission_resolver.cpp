/*
 * Resolves a capability's permission references against the catalogues in two passes. Expansion
 * walks references depth-first, replacing sets and catalogue defaults with their members. It
 * tracks the sets on the current path to catch cycles and records each distinct permission once,
 * in first-reached order. resolve_capability then turns those permissions into grants keyed by
 * group and command, or into global scope values for permissions that name no command.
 */
#include "config/permission_resolver.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace lumarello {

using webshell::CataloguePermission;
using webshell::Error;
using webshell::PagePermissionSet;
using webshell::PermissionCatalogue;
using webshell::PermissionGrant;
using webshell::PermissionScope;

namespace {

using Catalogues = std::map<std::string, PermissionCatalogue>;

std::string group_of(std::string_view catalogue) {
  constexpr std::string_view kCorePrefix = "core:";
  // "core:window" becomes "window", while "fs" and the bare "core" stay as they are, because
  // "core" has no trailing colon.
  if (catalogue.starts_with(kCorePrefix)) catalogue.remove_prefix(kCorePrefix.size());
  return std::string(catalogue);
}

struct Reached {
  const PermissionCatalogue* catalogue;
  const CataloguePermission* permission;
};

class Expansion {
 public:
  explicit Expansion(const Catalogues& catalogues) : catalogues_(catalogues) {}

  // Expands one reference; `current` is the catalogue of the set that names it, if any.
  std::optional<Error> expand(std::string_view reference, const PermissionCatalogue* current) {
    const PermissionCatalogue* catalogue = current;
    std::string_view identifier = reference;
    // The reference is split at the last colon: "core:window:allow-show" gives catalogue
    // core:window and identifier allow-show, and "core:default" gives core and default.
    if (const std::size_t colon = reference.rfind(':'); colon != std::string_view::npos) {
      const auto it = catalogues_.find(std::string(reference.substr(0, colon)));
      if (it == catalogues_.end()) return Error{"unknown catalogue in permission reference " + std::string(reference)};
      catalogue = &it->second;
      identifier = reference.substr(colon + 1);
    }
    // A bare name is valid only inside a set, where it refers to the set's own catalogue; at top
    // level current is null.
    if (catalogue == nullptr) return Error{"permission reference " + std::string(reference) + " names no catalogue"};

    const std::string id(identifier);
    const auto permission = catalogue->permissions.find(id);
    const auto set = catalogue->sets.find(id);
    const bool is_default = id == "default";
    // "default" counts as a third kind, so a catalogue that also had a permission or set named
    // default would be ambiguous.
    const int kinds = (permission != catalogue->permissions.end()) + (set != catalogue->sets.end()) + is_default;
    if (kinds == 0) return Error{"unknown permission " + id + " in catalogue " + catalogue->name};
    if (kinds > 1) return Error{"ambiguous permission " + id + " in catalogue " + catalogue->name};

    const std::pair<std::string, std::string> node{catalogue->name, id};
    if (permission != catalogue->permissions.end()) {
      // A permission reached again through another set is skipped, so each one contributes its
      // grants only once.
      if (seen_.insert(node).second) reached_.push_back({catalogue, &permission->second});
      return std::nullopt;
    }
    // Only sets on the current expansion path are checked, so a set reached twice through separate
    // branches expands twice without error; seen_ still deduplicates its permissions.
    if (std::find(open_.begin(), open_.end(), node) != open_.end()) {
      return Error{"permission set " + id + " in catalogue " + catalogue->name + " contains itself"};
    }
    open_.push_back(node);
    const std::vector<std::string>& members = is_default ? catalogue->default_set : set->second.permissions;
    for (const std::string& member : members) {
      // Members expand with this catalogue as current, so a bare member such as read-all resolves
      // within fs. Any failure propagates immediately.
      if (auto failure = expand(member, catalogue)) return failure;
    }
    open_.pop_back();
    return std::nullopt;
  }

  const std::vector<Reached>& reached() const { return reached_; }

 private:
  const Catalogues& catalogues_;
  std::vector<std::pair<std::string, std::string>> open_;  // sets being expanded
  std::set<std::pair<std::string, std::string>> seen_;     // permissions already reached
  std::vector<Reached> reached_;
};

using ScopeValues = std::optional<std::vector<webshell::ScopeValue>>;

bool has_values(const ScopeValues& values) { return values.has_value() && !values->empty(); }

void append(std::vector<webshell::ScopeValue>& to, const ScopeValues& values) {
  if (values) to.insert(to.end(), values->begin(), values->end());
}

}  // namespace

webshell::Result<PagePermissionSet> resolve_capability(const Catalogues& catalogues, const Capability& capability) {
  Expansion expansion(catalogues);
  for (const std::string& reference : capability.permissions) {
    if (auto failure = expansion.expand(reference, nullptr)) return std::move(*failure);
  }

  PagePermissionSet set;
  std::uint64_t next_scope = 0;
  // Grants follow first-reached order, which also decides which permission receives which scope
  // id.
  for (const Reached& reached : expansion.reached()) {
    const CataloguePermission& permission = *reached.permission;
    const std::string group = group_of(reached.catalogue->name);
    // For example, fs:scope-app-index adds its ten path values to global_scopes["fs"]; a
    // permission with no values still creates that group's entry.
    if (permission.allow.empty() && permission.deny.empty()) {
      PermissionScope& scope = set.global_scopes[group];
      append(scope.allow, permission.scope_allow);
      append(scope.deny, permission.scope_deny);
      continue;
    }
    PermissionGrant grant{capability.local, capability.remote_url_pattern, capability.windows, capability.webviews,
                          std::nullopt};
    // Ids start at 0 and count only permissions that have both commands and values; with the stock
    // catalogues none has both, so command_scopes stays empty.
    if (has_values(permission.scope_allow) || has_values(permission.scope_deny)) {
      grant.scope_id = next_scope;
      PermissionScope scope;
      append(scope.allow, permission.scope_allow);
      append(scope.deny, permission.scope_deny);
      set.command_scopes.emplace(next_scope++, std::move(scope));
    }
    for (const std::string& command : permission.allow) {
      // Every reached permission appends its own grant, so a command allowed by two permissions
      // ends up with two grants under one key.
      set.allowed_commands[webshell::make_permission_key(group, command)].push_back(grant);
    }
    for (const std::string& command : permission.deny) {
      set.denied_commands[webshell::make_permission_key(group, command)].push_back(grant);
    }
  }
  return set;
}

}  // namespace lumarello
