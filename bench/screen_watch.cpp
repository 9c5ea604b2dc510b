// Watches one pixel of the X screen until it shows the benchmark desktop picture dimmed, as a
// selection overlay shows it, or whole, as an editor shows a crop of it, and prints the
// wall-clock time it was first seen. It reads the root
// window, which holds what the screen shows, windows included, so the time is when a person
// could see the overlay, not when a program says it drew it.
//
// usage: lumarello_screen_watch X Y dimmed|plain [TIMEOUT_MS]
// prints "ready R G B" once it has looked the first time (that look never counts), then
// "seen MS R G B" (MS: milliseconds since the Unix epoch, with fractions) or "timeout R G B".
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include "bench/frames.hpp"
#include "bench/x_screen.hpp"

namespace {

double now_ms() {
  timespec t{};
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

struct Rgb {
  double r, g, b;
};

// The desktop's colour scaled by one factor on all three channels, the factor within [low, high]:
// for a dimming overlay 0.22 to 0.9 (the page's stage dims by 0.68, Flameshot by about 0.25; the
// program's dark page, about 0.16, is no overlay),
// for the picture shown whole 0.96 to 1.04.
bool shows(Rgb seen, Rgb desktop, double low, double high) {
  const double factor = seen.b / desktop.b;
  if (factor < low || factor > high) return false;
  return std::fabs(seen.r - desktop.r * factor) <= 8 && std::fabs(seen.g - desktop.g * factor) <= 8;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::string_view(argv[3]) != "dimmed" && std::string_view(argv[3]) != "plain")) {
    std::fprintf(stderr, "usage: lumarello_screen_watch X Y dimmed|plain [TIMEOUT_MS]\n");
    return 2;
  }
  const int x = std::atoi(argv[1]);
  const int y = std::atoi(argv[2]);
  const bool dimmed = std::string_view(argv[3]) == "dimmed";
  const double low = dimmed ? 0.22 : 0.96;
  const double high = dimmed ? 0.9 : 1.04;
  const double timeout = argc > 4 ? std::atof(argv[4]) : 120000.0;
  const auto x_screen = lumarello::bench::open_x_screen();
  if (!x_screen) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  const auto [display, screen, root, width, height] = *x_screen;
  const std::uint32_t c = lumarello::bench::desktop_colour(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), width, height);
  const Rgb desktop{static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF), static_cast<double>(c & 0xFF)};

  const double end = now_ms() + timeout;
  bool first = true;
  for (;;) {
    XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
    const double at = now_ms();
    Rgb seen{0, 0, 0};
    if (image != nullptr) {
      const unsigned long pixel = XGetPixel(image, 0, 0);
      seen = {static_cast<double>((pixel >> 16) & 0xFF), static_cast<double>((pixel >> 8) & 0xFF),
              static_cast<double>(pixel & 0xFF)};
      XDestroyImage(image);
    }
    if (first) {
      std::printf("ready %.0f %.0f %.0f\n", seen.r, seen.g, seen.b);
      std::fflush(stdout);
      first = false;
    } else if (shows(seen, desktop, low, high)) {
      std::printf("seen %.3f %.0f %.0f %.0f\n", at, seen.r, seen.g, seen.b);
      return 0;
    }
    if (at > end) {
      std::printf("timeout %.0f %.0f %.0f\n", seen.r, seen.g, seen.b);
      return 3;
    }
    usleep(1000);
  }
}
