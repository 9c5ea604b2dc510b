// The default screen of $DISPLAY, for the small X helpers of the benchmarks.
#pragma once

#include <cstdint>
#include <optional>

#include <X11/Xlib.h>

namespace lumarello::bench {

struct XScreen {
  Display* display;
  int screen;
  Window root;
  std::uint32_t width;
  std::uint32_t height;
};

// Nothing when the display cannot be opened.
inline std::optional<XScreen> open_x_screen() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return std::nullopt;
  const int screen = DefaultScreen(display);
  return XScreen{display, screen, RootWindow(display, screen),
                 static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                 static_cast<std::uint32_t>(DisplayHeight(display, screen))};
}

}  // namespace lumarello::bench
