/*
 * Builds and splits permission keys (kPluginPrefix, then the group, '|', and the operation),
 * matches glob patterns, and decides whether a call source may run a command.
 * PermissionAuthority::authorize returns nullopt to allow a call, or the rejection text to refuse
 * it. A matching deny entry wins over a matching allow entry, and a command with no matching grant
 * is refused.
 */
#include "webshell/permissions.hpp"

#include <utility>

namespace webshell {

// For example, group "fs" and operation "read" give kPluginPrefix + "fs|read"; reserve sizes the
// string exactly, so the appends do not reallocate.
PermissionKey make_permission_key(std::string_view group, std::string_view operation) {
  PermissionKey key;
  key.reserve(kPluginPrefix.size() + group.size() + 1 + operation.size());
  key.append(kPluginPrefix).append(group).append(1, '|').append(operation);
  return key;
}

// The key is split at the first '|', so the operation may contain '|' but a group containing one
// does not parse back into the same parts. A key without the prefix or without '|' gives nothing.
std::optional<PermissionKeyParts> parse_permission_key(std::string_view command) {
  if (!command.starts_with(kPluginPrefix)) return std::nullopt;
  const std::string_view rest = command.substr(kPluginPrefix.size());
  const std::size_t bar = rest.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  return PermissionKeyParts{std::string(rest.substr(0, bar)), std::string(rest.substr(bar + 1))};
}

std::string acl_rejection_text(std::string_view command) {
  return "Command " + std::string(command) + " not allowed by ACL";
}

std::string unsupported_operation_text(std::string_view command) {
  return "Command " + std::string(command) + " is not supported by this shell";
}

namespace {

// Index just past the character that starts at i (a whole UTF-8 sequence when well formed,
// otherwise the single byte), so that "?" and "*" step over characters, not bytes.
std::size_t next_char(std::string_view s, std::size_t i) {
  // Requires i < s.size(). A lead byte matching 110xxxxx claims two bytes, 1110xxxx three and
  // 11110xxx four. Only continuation bytes extend a character, never past the end of s, and any
  // other byte counts as one character.
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = 1;
  if ((lead & 0xE0u) == 0xC0u) {
    length = 2;
  } else if ((lead & 0xF0u) == 0xE0u) {
    length = 3;
  } else if ((lead & 0xF8u) == 0xF0u) {
    length = 4;
  }
  std::size_t end = i + 1;
  while (end < i + length && end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0u) == 0x80u) ++end;
  return end;
}

bool any_glob_matches(const std::vector<std::string>& patterns, std::string_view text) {
  for (const std::string& pattern : patterns) {
    if (glob_match(pattern, text)) return true;
  }
  return false;
}

// A local grant matches only local sources. A remote grant needs a non-local source and a URL
// pattern that matches. A grant whose window and webview pattern lists are both empty never
// matches.
bool grant_matches(const PermissionGrant& grant, const CallSource& source) {
  const bool origin_matches = grant.local ? source.local
                                          : (!source.local && grant.remote_url_pattern.has_value() &&
                                             glob_match(*grant.remote_url_pattern, source.url));
  if (!origin_matches) return false;
  return any_glob_matches(grant.windows, source.window_label) || any_glob_matches(grant.webviews, source.webview_label);
}

bool entry_matches(const std::map<std::string, std::vector<PermissionGrant>>& entries, std::string_view command,
                   const CallSource& source) {
  const auto it = entries.find(std::string(command));
  if (it == entries.end()) return false;
  for (const PermissionGrant& grant : it->second) {
    if (grant_matches(grant, source)) return true;
  }
  return false;
}

}  // namespace

// Backtracks only to the last '*'. For example, pattern "a*c" on "abbc": 'a' matches, then '*'
// sets resume_p = 2 and resume_t = 1. 'c' fails against each 'b', so the '*' takes one more
// character each time, until t = 3 matches 'c' and the whole pattern is used up.
bool glob_match(std::string_view pattern, std::string_view text) {
  constexpr std::size_t kNone = std::string_view::npos;
  std::size_t p = 0;
  std::size_t t = 0;
  std::size_t resume_p = kNone;  // pattern position just after the last '*'
  std::size_t resume_t = 0;      // where that '*' currently stops in the text
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      resume_p = ++p;
      resume_t = t;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      t = next_char(text, t);
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (resume_p != kNone) {
      // Let the last '*' take one more character and try the rest again.
      resume_t = next_char(text, resume_t);
      t = resume_t;
      p = resume_p;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing '*'s match nothing, so "ab*" matches "ab" and an empty text matches only an empty
  // pattern or one made of '*'s.
  return p == pattern.size();
}

PermissionAuthority::PermissionAuthority(std::map<std::string, PermissionCatalogue> catalogues, PagePermissionSet set)
    : catalogues_(std::move(catalogues)), set_(std::move(set)) {}

// A command without the plugin prefix, called from a local source, is allowed outright when the
// set has no app ACL. Remote sources always need a matching allow grant.
std::optional<std::string> PermissionAuthority::authorize(const CallSource& source, std::string_view command) const {
  const bool own_command = !command.starts_with(kPluginPrefix);
  if (own_command && source.local && !set_.has_app_acl) return std::nullopt;
  if (entry_matches(set_.denied_commands, command, source)) return acl_rejection_text(command);
  if (entry_matches(set_.allowed_commands, command, source)) return std::nullopt;
  return acl_rejection_text(command);
}

// The pointer points into set_ and stays valid as long as this authority lives; it is null when
// the group has no global scope.
const PermissionScope* PermissionAuthority::global_scope(std::string_view group) const {
  const auto it = set_.global_scopes.find(std::string(group));
  return it == set_.global_scopes.end() ? nullptr : &it->second;
}

std::shared_ptr<const PermissionAuthority> new_permission_authority(
    std::map<std::string, PermissionCatalogue> catalogues, PagePermissionSet set) {
  return std::make_shared<const PermissionAuthority>(std::move(catalogues), std::move(set));
}

}  // namespace webshell
