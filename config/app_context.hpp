// The compiled-in configuration: identity, the single window, security, build and packaging
// settings, the application icon, the page files and the permission authority.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "config/embedded_page_files.hpp"
#include "config/identity.hpp"
#include "webshell/context.hpp"

namespace lumarello {

using AppContext = webshell::Context;
using CompiledConfig = webshell::Config;
using WindowDefinition = webshell::WindowConfig;
using SecuritySettings = webshell::SecurityConfig;
using BuildSettings = webshell::BuildConfig;
using PackagingSettings = webshell::BundleConfig;
using AppIdentity = webshell::PackageInfo;

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";
inline constexpr std::string_view DEV_URL = "http://127.0.0.1:1420/";
inline constexpr std::string_view FRONTEND_DIST = "../dist";

inline constexpr std::uint32_t APP_ICON_SIZE = 16;
// 16 x 16 RGBA, rows from the top: the logo reduced.
extern const std::array<std::uint8_t, 1024> APP_ICON_IMAGE;
// The tray icon drawn for each size trays ask for (16, 22 and 24 px and their doubles): a tray
// of one of these sizes shows the drawing made for it, not a scaled one.
const std::vector<webshell::Image>& tray_icon_images();

WindowDefinition main_window_definition();

// Builds the whole context, taking ownership of the page files. Throws std::runtime_error
// only if one of its constant values fails to parse.
AppContext build_app_context(EmbeddedPageFiles files);

// The start-up thread's body: build_app_context, result unchanged.
AppContext run_context_builder(EmbeddedPageFiles files);

}  // namespace lumarello
