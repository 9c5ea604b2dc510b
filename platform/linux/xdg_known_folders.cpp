// The user's folders as the XDG user directories name them: the XDG_<NAME>_DIR entries of
// $XDG_CONFIG_HOME/user-dirs.dirs (default ~/.config/user-dirs.dirs), falling back to the
// usual folder under the home folder when the file names none. A folder counts only when it
// exists and is not the home folder itself.
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include <pwd.h>
#include <unistd.h>

#include "platform/known_folders.hpp"

namespace lumarello::platform {

namespace {

std::string home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
    return entry->pw_dir;
  }
  return {};
}

std::string config_folder(const std::string& home) {
  // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && config[0] == '/') {
    return config;
  }
  return home + "/.config";
}

// The value of one line `XDG_<NAME>_DIR="$HOME/..."` or `XDG_<NAME>_DIR="/..."`, or none when
// the line is another entry or not in that form.
std::optional<std::string> parse_entry(std::string_view line, std::string_view key, const std::string& home) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);

  std::string value;
  if (line.starts_with("$HOME")) {
    line.remove_prefix(5);
    if (!line.empty() && line.front() != '/' && line.front() != '"') return std::nullopt;
    value = home;
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"') return value;
    if (c == '\\' && i + 1 < line.size()) c = line[++i];
    value += c;
  }
  return std::nullopt;  // no closing quote
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

bool same_folder(const std::string& a, const std::string& b) {
  return !b.empty() && without_trailing_slashes(a) == without_trailing_slashes(b);
}

std::optional<std::filesystem::path> find_user_folder(std::string_view name, std::string_view usual) {
  const std::string home = home_folder();
  const std::string key = "XDG_" + std::string(name) + "_DIR";

  std::optional<std::string> folder;
  std::ifstream file(config_folder(home) + "/user-dirs.dirs");
  for (std::string line; std::getline(file, line);) {
    if (auto value = parse_entry(line, key, home)) folder = std::move(value);  // the last one counts
  }
  if (!folder) {
    if (home.empty()) return std::nullopt;
    folder = home + "/" + std::string(usual);
  }
  // xdg-user-dirs turns a folder off by naming the home folder itself; a name that holds a
  // NUL names no folder either.
  if (same_folder(*folder, home) || folder->find('\0') != std::string::npos) return std::nullopt;

  std::error_code error;
  if (!std::filesystem::is_directory(*folder, error)) return std::nullopt;
  return std::filesystem::path(*folder);
}

}  // namespace

std::optional<std::filesystem::path> find_pictures_folder() { return find_user_folder("PICTURES", "Pictures"); }

std::optional<std::filesystem::path> find_downloads_folder() { return find_user_folder("DOWNLOAD", "Downloads"); }

}  // namespace lumarello::platform
