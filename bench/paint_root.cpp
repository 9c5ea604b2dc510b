// Sets the benchmark desktop picture as the root window's background on $DISPLAY and leaves it
// there after this program ends, so every capture and every screen poll of a run meets it, also
// where a window that covered the screen has gone away since. With --rgba WIDTH HEIGHT PATH it
// writes the picture's RGBA bytes to PATH instead, for a screen that is no X screen (the Wayland
// benchmark's output background).
//
// usage: lumarello_paint_root [--rgba WIDTH HEIGHT PATH]
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "bench/frames.hpp"
#include "bench/x_screen.hpp"

int main(int argc, char** argv) {
  if (argc == 5 && std::string_view(argv[1]) == "--rgba") {
    const auto width = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
    const auto height = static_cast<std::uint32_t>(std::strtoul(argv[3], nullptr, 10));
    const std::vector<std::uint8_t> frame = lumarello::bench::desktop_frame(width, height);
    std::FILE* out = std::fopen(argv[4], "wb");
    if (out == nullptr || std::fwrite(frame.data(), 1, frame.size(), out) != frame.size() || std::fclose(out) != 0) {
      std::fprintf(stderr, "cannot write %s\n", argv[4]);
      return 1;
    }
    return 0;
  }
  const auto x_screen = lumarello::bench::open_x_screen();
  if (!x_screen) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  const auto [display, screen, root, width, height] = *x_screen;
  const auto depth = static_cast<unsigned>(DefaultDepth(display, screen));
  auto* data = static_cast<char*>(std::malloc(std::size_t{width} * height * 4));
  XImage* image = XCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap, 0, data, width, height, 32, 0);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      XPutPixel(image, static_cast<int>(x), static_cast<int>(y), lumarello::bench::desktop_colour(x, y, width, height));
    }
  }
  // The background lives in a pixmap that the server keeps once this client is gone.
  const Pixmap pixmap = XCreatePixmap(display, root, width, height, depth);
  XPutImage(display, pixmap, DefaultGC(display, screen), image, 0, 0, 0, 0, width, height);
  XDestroyImage(image);
  XSetWindowBackgroundPixmap(display, root, pixmap);
  // Where desktop programs look for the background picture.
  for (const char* name : {"_XROOTPMAP_ID", "ESETROOT_PMAP_ID"}) {
    const Atom atom = XInternAtom(display, name, False);
    XChangeProperty(display, root, atom, XA_PIXMAP, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pixmap), 1);
  }
  XClearWindow(display, root);
  XSetCloseDownMode(display, RetainPermanent);
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
