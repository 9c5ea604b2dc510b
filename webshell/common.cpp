// The shell's backend-independent pieces: parsing, names, menus and the builder's setters.
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "webshell/page_process/sealed_file.hpp"
#include "webshell/shell.hpp"

namespace webshell {

namespace {

// Only plain decimal digits are accepted: "0" parses, "07" and "" do not, and a sign or a value
// past 2^64-1 makes from_chars fail; end must reach the last character, so "12a" fails.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// The text must be dot-separated parts, each nonempty and made of [0-9A-Za-z-]; "a." fails because
// the loop still runs at start == size and then finds an empty part, and "a..b" and ".a" fail the
// same way.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t dot = text.find('.', start);
    std::string_view part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part) {
      bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return true;
}

}  // namespace

// Ownership of fd passes in here: on failure it is closed, with errno read into text first because
// close may change it. F_SEAL_SEAL is added with the content seals so that no seal can be changed
// later.
Result<std::shared_ptr<const HandedBytes>> HandedBytes::seal(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || fcntl(fd, F_ADD_SEALS, kContentSeals | F_SEAL_SEAL) != 0) {
    const std::string text = std::strerror(errno);
    close(fd);
    return Error{"the bytes could not be sealed: " + text};
  }
  return std::shared_ptr<const HandedBytes>(new HandedBytes(fd, static_cast<std::size_t>(info.st_size)));
}

// sealed_memory_file gives a negative fd on failure, with errno set for the message.
Result<std::shared_ptr<const HandedBytes>> HandedBytes::copy_of(const void* data, std::size_t size) {
  const int fd = sealed_memory_file("lumarello-reply-bytes", data, size);
  if (fd < 0) return Error{std::string("the bytes could not be handed over: ") + std::strerror(errno)};
  return std::shared_ptr<const HandedBytes>(new HandedBytes(fd, size));
}

// Each HandedBytes closes the one descriptor it owns.
HandedBytes::~HandedBytes() { close(fd_); }

// Build is cut at the first '+' before pre-release is cut at the first '-', so "1.2.3-rc.1+b-5"
// gives build "b-5" and pre-release "rc.1"; "1.2.3-" fails since an empty identifier is refused.
std::optional<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = std::string(text.substr(plus + 1));
    if (!valid_identifiers(v.build)) return std::nullopt;
    text = text.substr(0, plus);
  }
  std::size_t dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre_release = std::string(text.substr(dash + 1));
    if (!valid_identifiers(v.pre_release)) return std::nullopt;
    text = text.substr(0, dash);
  }
  std::size_t d1 = text.find('.');
  if (d1 == std::string_view::npos) return std::nullopt;
  std::size_t d2 = text.find('.', d1 + 1);
  if (d2 == std::string_view::npos) return std::nullopt;
  if (!parse_number(text.substr(0, d1), v.major) || !parse_number(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
      !parse_number(text.substr(d2 + 1), v.patch))
    return std::nullopt;
  return v;
}

std::optional<Url> Url::parse(std::string_view text) {
  Url url;
  std::size_t colon = text.find("://");
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  url.scheme = std::string(text.substr(0, colon));
  for (char c : url.scheme) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')) return std::nullopt;
  }
  std::string_view rest = text.substr(colon + 3);
  std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  url.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  // The last ':' in the authority starts the port, so "h:" (empty port) and "h:70000" are refused,
  // while port 0 is accepted.
  std::size_t port_colon = authority.rfind(':');
  if (port_colon != std::string_view::npos) {
    std::uint64_t port = 0;
    if (!parse_number(authority.substr(port_colon + 1), port) || port > 65535) return std::nullopt;
    url.port = static_cast<std::uint16_t>(port);
    authority = authority.substr(0, port_colon);
  }
  if (authority.empty()) return std::nullopt;
  url.host = std::string(authority);
  return url;
}

// Names are nonempty, of letters, digits and '-', '/', ':', '_' only.
bool is_valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Only the id is checked; an empty text is accepted.
Result<MenuItem> new_menu_item(std::string id, std::string text, bool enabled, std::optional<std::string> accelerator) {
  if (id.empty()) return Error{"a menu item needs an id"};
  return MenuItem{std::move(id), std::move(text), enabled, std::move(accelerator)};
}

// Every pair is compared, so the error names the first id, in list order, that appears again
// later.
Result<Menu> new_menu(std::vector<MenuItem> items) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    for (std::size_t j = i + 1; j < items.size(); ++j) {
      if (items[i].id == items[j].id) return Error{"duplicate menu item id " + items[i].id};
    }
  }
  return Menu{std::move(items)};
}

// Each setter replaces any earlier value and returns the builder so calls can be chained.
TrayBuilder new_tray_builder() { return TrayBuilder{}; }
TrayBuilder& TrayBuilder::set_tray_tooltip(std::string text) {
  tooltip = std::move(text);
  return *this;
}
TrayBuilder& TrayBuilder::set_tray_icon(Image image) {
  icon = image;
  return *this;
}
TrayBuilder& TrayBuilder::set_tray_icon_sizes(std::vector<Image> drawn) {
  sized_icons = std::move(drawn);
  return *this;
}
TrayBuilder& TrayBuilder::set_tray_menu(Menu m) {
  menu = std::move(m);
  return *this;
}
TrayBuilder& TrayBuilder::menu_on_left_click(bool on) {
  left_click_menu = on;
  return *this;
}
TrayBuilder& TrayBuilder::on_menu_event(TrayMenuHandler handler) {
  menu_handler = std::move(handler);
  return *this;
}
TrayBuilder& TrayBuilder::on_tray_icon_event(TrayIconHandler handler) {
  icon_handler = std::move(handler);
  return *this;
}
TrayBuilder& TrayBuilder::on_tray_failure(TrayFailureHandler handler) {
  failure_handler = std::move(handler);
  return *this;
}

ShortcutServiceDescription new_shortcut_service_with_handler(std::vector<KeyChord> shortcuts, ShortcutHandler handler) {
  return ShortcutServiceDescription{std::move(shortcuts), std::move(handler)};
}

ShellBuilder new_shell_builder() { return ShellBuilder{}; }
// Each add_*_service call appends its name to services with no check for repeats, so adding one
// twice lists it twice; the opener and shortcut calls also replace earlier options.
ShellBuilder& ShellBuilder::add_dialog_service() {
  services.emplace_back("dialog");
  return *this;
}
ShellBuilder& ShellBuilder::add_clipboard_service() {
  services.emplace_back("clipboard-manager");
  return *this;
}
ShellBuilder& ShellBuilder::add_file_access_service() {
  services.emplace_back("fs");
  return *this;
}
ShellBuilder& ShellBuilder::add_opener_service(OpenerOptions options) {
  services.emplace_back("opener");
  opener_options = options;
  return *this;
}
ShellBuilder& ShellBuilder::add_shortcut_service(ShortcutServiceDescription service) {
  services.emplace_back("global-shortcut");
  shortcut_service = std::move(service);
  return *this;
}
// A later set_setup or set_command_handler replaces the earlier one.
ShellBuilder& ShellBuilder::set_setup(SetupFn fn) {
  setup = std::move(fn);
  return *this;
}
ShellBuilder& ShellBuilder::set_command_handler(CommandHandler handler) {
  command_handler = std::move(handler);
  return *this;
}

}  // namespace webshell
