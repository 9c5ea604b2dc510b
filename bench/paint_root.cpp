// Paints the benchmark desktop picture on the root window of $DISPLAY.
#include <cstdio>
#include <cstdlib>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "bench/frames.hpp"

int main() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const auto width = static_cast<std::uint32_t>(DisplayWidth(display, screen));
  const auto height = static_cast<std::uint32_t>(DisplayHeight(display, screen));
  auto* data = static_cast<char*>(std::malloc(std::size_t{width} * height * 4));
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
                               ZPixmap, 0, data, width, height, 32, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      XPutPixel(image, static_cast<int>(x), static_cast<int>(y), lumarello::bench::desktop_colour(x, y, width, height));
    }
  }
  XPutImage(display, DefaultRootWindow(display), DefaultGC(display, screen), image, 0, 0, 0, 0, width, height);
  XSync(display, False);
  XDestroyImage(image);
  XCloseDisplay(display);
  return 0;
}
