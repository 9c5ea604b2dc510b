#include "platform/registry_tool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string_view>

#include <utility>
#include "config/identity.hpp"

#include "platform/file_system.hpp"
#include "platform/system_error.hpp"

namespace lumarello::platform {

namespace {

constexpr std::string_view kRunKey = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kValueName = "Lumarello";

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Splits the log-in command `"program path" arguments`. The path runs to the last double quote:
// on this system a program path may itself hold double quotes, the arguments hold none.
bool split_command(std::string_view command, std::string& program, std::string& rest) {
  if (command.empty()) return false;
  if (command[0] == '"') {
    std::size_t close = command.rfind('"');
    if (close == 0) return false;
    program = std::string(command.substr(1, close - 1));
    rest = std::string(command.substr(close + 1));
  } else {
    std::size_t space = command.find(' ');
    program = std::string(command.substr(0, space));
    rest = space == std::string_view::npos ? std::string() : std::string(command.substr(space));
  }
  return !program.empty();
}

// Escapes a value for a desktop entry line (after the Exec quoting).
std::string escape_desktop_value(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out += c;
    }
  }
  return out;
}

constexpr std::string_view kMainGroup = "[Desktop Entry]";

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The key of a `Key=value` line, locale suffix included (`Name[de]`); empty for comments,
// blank lines and group headers.
std::string_view line_key(std::string_view line) {
  std::string_view text = trim(line);
  if (text.empty() || text.front() == '#' || text.front() == '[') return {};
  std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return {};
  return trim(text.substr(0, equals));
}

bool is_group_header(std::string_view line) { return trim(line).starts_with('['); }

std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.emplace_back(text, start, end - start);
    start = end + 1;
  }
  return lines;
}

int mkdirs(const std::string& path) {
  std::string partial;
  for (std::size_t i = 0; i < path.size(); ++i) {
    partial += path[i];
    if ((path[i] == '/' && i > 0) || i + 1 == path.size()) {
      if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return errno;
    }
  }
  return 0;
}

}  // namespace

std::string autostart_entry_path() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/autostart/" + std::string(lumarello::APP_IDENTIFIER) + ".desktop";
}

std::string quote_exec_argument(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') {
      out += "%%";
      continue;
    }
    out += c;
  }
  out += '"';
  return out;
}

std::string merge_autostart_entry(const std::optional<std::string>& existing, const std::string& exec) {
  const std::pair<std::string_view, std::string> owned[] = {
      {"Type", "Application"},
      {"Name", "Lumarello"},
      {"Comment", "Start Lumarello in the tray at log-in"},
      {"Exec", escape_desktop_value(exec)},
      {"Icon", "lumarello"},
      {"Terminal", "false"},
  };
  const auto owned_line = [](const auto& key_value) { return std::string(key_value.first) + "=" + key_value.second; };
  if (!existing) {
    std::string entry = std::string(kMainGroup) + "\n";
    for (const auto& key_value : owned) entry += owned_line(key_value) + "\n";
    return entry + "X-GNOME-Autostart-enabled=true\n";
  }

  std::vector<std::string> lines = split_lines(*existing);
  std::vector<std::string> out;
  std::size_t i = 0;
  // Comments and blank lines may come before the first group.
  while (i < lines.size() && !is_group_header(lines[i])) out.push_back(lines[i++]);
  std::size_t group = i;
  while (group < lines.size() && trim(lines[group]) != kMainGroup) ++group;

  bool written[std::size(owned)] = {};
  std::vector<std::string> group_lines;
  std::size_t after_group = i;
  if (group < lines.size()) {
    // Lines before the main group stay where they are.
    for (; i < group; ++i) out.push_back(lines[i]);
    std::size_t last_key = 0;  // position in group_lines after the group's last key line
    for (i = group + 1; i < lines.size() && !is_group_header(lines[i]); ++i) {
      std::string_view key = line_key(lines[i]);
      std::size_t which = std::size(owned);
      for (std::size_t k = 0; k < std::size(owned); ++k)
        if (key == owned[k].first) which = k;
      if (which == std::size(owned)) {
        group_lines.push_back(lines[i]);
      } else if (!written[which]) {
        // The program's own key takes its current value in place; a repeated one goes.
        group_lines.push_back(owned_line(owned[which]));
        written[which] = true;
      } else {
        continue;
      }
      if (!key.empty()) last_key = group_lines.size();
    }
    after_group = i;
    std::vector<std::string> missing;
    for (std::size_t k = 0; k < std::size(owned); ++k)
      if (!written[k]) missing.push_back(owned_line(owned[k]));
    group_lines.insert(group_lines.begin() + static_cast<std::ptrdiff_t>(last_key), missing.begin(), missing.end());
    out.push_back(lines[group]);
    out.insert(out.end(), group_lines.begin(), group_lines.end());
  } else {
    // No main group: it comes first, before the groups the file has.
    out.emplace_back(kMainGroup);
    for (const auto& key_value : owned) out.push_back(owned_line(key_value));
  }
  for (std::size_t k = after_group; k < lines.size(); ++k) out.push_back(lines[k]);

  std::string entry;
  for (const std::string& line : out) entry += line + "\n";
  return entry;
}

webshell::Result<int> run_registry_tool(const std::vector<std::string>& a) {
  // Only: add <Run key> /v <name> /t REG_SZ /d <data> /f
  if (a.size() != 9 || !iequals(a[0], "add") || !iequals(a[1], kRunKey) || !iequals(a[2], "/v") || a[3] != kValueName ||
      !iequals(a[4], "/t") || a[5] != "REG_SZ" || !iequals(a[6], "/d") || !iequals(a[8], "/f"))
    return 1;
  std::string program, rest;
  if (!split_command(a[7], program, rest)) return 1;

  std::string path = autostart_entry_path();
  std::string folder = path.substr(0, path.rfind('/'));
  if (int err = mkdirs(folder)) return webshell::Error{system_error_text(err)};

  // The desktop's own switches (Hidden, X-GNOME-Autostart-enabled) and whatever else the user
  // or the desktop put into the entry stay; only the program's own keys are rewritten. An entry
  // that cannot be read is left alone.
  std::optional<std::string> existing;
  if (auto read = read_whole_file(path)) {
    existing = std::string(read.value().begin(), read.value().end());
  } else if (!std::filesystem::exists(std::filesystem::symlink_status(path))) {
    existing.reset();
  } else {
    return webshell::Error{read.error()};
  }
  std::string entry = merge_autostart_entry(existing, quote_exec_argument(program) + rest);

  std::string temp = path + ".new";
  int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return webshell::Error{system_error_text(errno)};
  std::size_t written = 0;
  while (written < entry.size()) {
    ssize_t n = write(fd, entry.data() + written, entry.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      close(fd);
      unlink(temp.c_str());
      return webshell::Error{system_error_text(err)};
    }
    written += static_cast<std::size_t>(n);
  }
  if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
    int err = errno;
    unlink(temp.c_str());
    return webshell::Error{system_error_text(err)};
  }
  return 0;
}

}  // namespace lumarello::platform
