// The value a shell is built from: its configuration, identity, icon, page files and
// permission authority. Program code fills it; the shell only reads it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "webshell/permissions.hpp"

namespace webshell {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;
  // Parses "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt when the text is not a semantic version.
  static std::optional<SemVer> parse(std::string_view text);
};

struct Url {
  std::string scheme;
  std::string host;
  std::optional<std::uint16_t> port;
  std::string path;
  // Parses an absolute URL "scheme://host[:port][/path]"; nullopt when malformed.
  static std::optional<Url> parse(std::string_view text);
};

// The configuration holds what the shell or the program reads, and the settings whose compiled-in
// value the tests pin (off, absent or empty: no global script object, no content-security policy,
// no capabilities, no per-service settings), so that none is switched on unnoticed.
struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";
  std::string title = "webshell";
  double width = 800;
  double height = 600;
  std::optional<double> min_width;
  std::optional<double> min_height;
  std::optional<double> max_width;
  bool visible = true;
  bool create = true;
  bool drag_drop_enabled = true;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool decorations = true;
  bool focus = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool incognito = false;
  bool devtools = false;
};

struct SecurityConfig {
  std::optional<std::string> csp;
  std::optional<std::string> dev_csp;
  bool asset_protocol_enabled = false;
  std::vector<std::string> capabilities;
  bool freeze_prototype = false;
};

struct AppConfig {
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  bool with_global_object = false;
};

struct BuildConfig {
  std::string frontend_dist;
  std::optional<Url> dev_url;
};

struct BundleConfig {
  std::vector<std::string> icons;
};

struct Config {
  std::string product_name;
  std::string version;
  std::string identifier;
  AppConfig app;
  BuildConfig build;
  BundleConfig bundle;
  std::map<std::string, std::string> plugins;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string crate_name;
};

// An RGBA image, 8 bits a channel, rows from the top; refers to static pixels.
struct Image {
  std::span<const std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// The page files the shell serves, looked up by exact path.
class PageAssets {
 public:
  virtual ~PageAssets() = default;
  virtual std::optional<std::vector<std::uint8_t>> get_page_file(std::string_view path) const = 0;
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_page_files() const = 0;
  virtual std::vector<std::string> page_digests(std::string_view path) const = 0;
};

struct Context {
  Config config;
  PackageInfo package_info;
  std::optional<Image> default_window_icon;
  std::shared_ptr<const PermissionAuthority> authority;
  std::shared_ptr<const PageAssets> assets;
};

}  // namespace webshell
