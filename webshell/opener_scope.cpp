/*
 * Decides whether the opener may open a URL: it refuses when the opener group has no global scope,
 * when any deny pattern matches, or when no allow pattern matches.
 */
#include "webshell/opener_scope.hpp"

#include <string>
#include <vector>

namespace webshell {

namespace {

// Entries without a "url" field are skipped, so an empty list or one without URL patterns matches
// nothing.
bool any_url_pattern_matches(const std::vector<ScopeValue>& values, std::string_view url) {
  for (const ScopeValue& value : values) {
    const auto pattern = value.fields.find("url");
    if (pattern != value.fields.end() && glob_match(pattern->second, url)) return true;
  }
  return false;
}

}  // namespace

Result<void> check_opener_url(const PermissionAuthority& authority, std::string_view url) {
  const PermissionScope* scope = authority.global_scope("opener");
  // A deny match refuses even a URL that an allow pattern matches, and an empty allow list refuses
  // every URL.
  if (scope == nullptr || any_url_pattern_matches(scope->deny, url) || !any_url_pattern_matches(scope->allow, url)) {
    return Error{"Not allowed to open url " + std::string(url)};
  }
  return {};
}

}  // namespace webshell
