/*
 * Defines the window icon's pixel array and the tray icon list, which is built once, on the first
 * call, from the generated pixel table.
 */
#include "config/app_context.hpp"

namespace lumarello {

const std::array<std::uint8_t, 1024> APP_ICON_IMAGE = {
#include "config/app_icon_pixels.inc"
};

namespace {
struct TrayIconPixels {
  std::uint32_t size;
  const std::uint8_t* rgba;
};
#include "config/tray_icon_pixels.inc"
}  // namespace

const std::vector<webshell::Image>& tray_icon_images() {
  static const std::vector<webshell::Image> images = [] {
    std::vector<webshell::Image> out;
    for (const TrayIconPixels& icon : kTrayIconPixels) {
      // Each image spans size * size * 4 bytes of RGBA, e.g. a 22 px entry covers 22 * 22 * 4 =
      // 1936 bytes.
      out.push_back({std::span<const std::uint8_t>(icon.rgba, icon.size * icon.size * 4), icon.size, icon.size});
    }
    return out;
  }();
  return images;
}

}  // namespace lumarello
