#include "platform/registry_tool.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>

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

// Splits a command line of the form `"program path" arguments` (or an unquoted first word).
bool split_command(std::string_view command, std::string& program, std::string& rest) {
  if (command.empty()) return false;
  if (command[0] == '"') {
    std::size_t close = command.find('"', 1);
    if (close == std::string_view::npos) return false;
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
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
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
  return base + "/autostart/com.dravox.lumarello.desktop";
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

webshell::Result<int> run_registry_tool(const std::vector<std::string>& a) {
  // Only: add <Run key> /v <name> /t REG_SZ /d <data> /f
  if (a.size() != 9 || !iequals(a[0], "add") || !iequals(a[1], kRunKey) || !iequals(a[2], "/v") || a[3] != kValueName ||
      !iequals(a[4], "/t") || a[5] != "REG_SZ" || !iequals(a[6], "/d") || !iequals(a[8], "/f"))
    return 1;
  std::string program, rest;
  if (!split_command(a[7], program, rest)) return 1;

  std::string exec = quote_exec_argument(program) + rest;
  std::string entry = "[Desktop Entry]\nType=Application\nName=Lumarello\nComment=Start Lumarello in the tray at log-in\n"
                      "Exec=" + escape_desktop_value(exec) + "\nIcon=lumarello\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";

  std::string path = autostart_entry_path();
  std::string folder = path.substr(0, path.rfind('/'));
  if (int err = mkdirs(folder)) return webshell::Error{system_error_text(err)};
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
