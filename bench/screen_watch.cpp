// Watches points of the X screen until every one of them shows the benchmark desktop picture
// dimmed, as a selection overlay shows it, or whole, as an editor shows a crop of it, and prints
// the wall-clock time that was first so; in the "changed" look, until any point differs from its
// first look (a status text repainted); in the "settled" look, until the points have stopped
// changing, and prints when they last changed. It reads the root window, which holds what the
// screen shows, windows included, so the time is when a person could see it, not when a program
// says it drew it.
//
// usage: lumarello_screen_watch dimmed|plain|changed|settled TIMEOUT_MS POINT [POINT ...]
//   POINT: SX,SY (the screen point, expected to show the desktop picture's own pixel there) or
//   SX,SY,DX,DY (the screen point, expected to show the desktop picture's pixel DX,DY, as an
//   editor showing the picture scaled does). In the changed and settled looks only SX,SY counts; in
//   the settled look the
//   points must have changed at least once and then held still for SETTLE_MS (env
//   LUMARELLO_SETTLE_MS, default 1500).
// prints "ready R G B" once it has looked the first time (that look never counts), then
// "seen MS R G B" (MS: milliseconds since the Unix epoch, with fractions; the colour of the first
// point) or "timeout R G B" with the first point that did not show it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <vector>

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
  bool operator==(const Rgb&) const = default;
};

struct Point {
  int x, y;
  Rgb desktop;
};

// The desktop's colour scaled by one factor on all three channels, the factor within [low, high]:
// for a dimming overlay 0.22 to 0.9 (the page's stage dims by 0.68, Flameshot by about 0.25; the
// program's dark page, about 0.16, is no overlay), for the picture shown whole 0.96 to 1.04.
bool shows(Rgb seen, Rgb desktop, double low, double high) {
  const double factor = seen.b / desktop.b;
  if (factor < low || factor > high) return false;
  return std::fabs(seen.r - desktop.r * factor) <= 8 && std::fabs(seen.g - desktop.g * factor) <= 8;
}

Rgb pixel_at(Display* display, Window root, int x, int y) {
  XImage* image = XGetImage(display, root, x, y, 1, 1, AllPlanes, ZPixmap);
  if (image == nullptr) return {0, 0, 0};
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return {static_cast<double>((pixel >> 16) & 0xFF), static_cast<double>((pixel >> 8) & 0xFF),
          static_cast<double>(pixel & 0xFF)};
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view look = argc > 1 ? argv[1] : "";
  if (argc < 4 || (look != "dimmed" && look != "plain" && look != "changed" && look != "settled")) {
    std::fprintf(stderr, "usage: lumarello_screen_watch dimmed|plain|changed|settled TIMEOUT_MS SX,SY[,DX,DY] ...\n");
    return 2;
  }
  const double timeout = std::atof(argv[2]);
  const auto x_screen = lumarello::bench::open_x_screen();
  if (!x_screen) {
    std::fprintf(stderr, "cannot open the X display\n");
    return 1;
  }
  const auto [display, screen, root, width, height] = *x_screen;
  std::vector<Point> points;
  for (int i = 3; i < argc; ++i) {
    int sx = 0, sy = 0, dx = 0, dy = 0;
    const int n = std::sscanf(argv[i], "%d,%d,%d,%d", &sx, &sy, &dx, &dy);
    if (n != 2 && n != 4) {
      std::fprintf(stderr, "not a point: %s\n", argv[i]);
      return 2;
    }
    if (n == 2) {
      dx = sx;
      dy = sy;
    }
    const std::uint32_t c = lumarello::bench::desktop_colour(static_cast<std::uint32_t>(dx),
                                                             static_cast<std::uint32_t>(dy), width, height);
    points.push_back(
        {sx,
         sy,
         {static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF), static_cast<double>(c & 0xFF)}});
  }
  const double low = look == "dimmed" ? 0.22 : 0.96;
  const double high = look == "dimmed" ? 0.9 : 1.04;
  const char* settle_env = std::getenv("LUMARELLO_SETTLE_MS");
  const double settle = settle_env != nullptr ? std::atof(settle_env) : 1500.0;

  const double end = now_ms() + timeout;
  std::vector<Rgb> last(points.size());
  double changed_at = 0;
  bool changed = false;
  bool first = true;
  for (;;) {
    std::vector<Rgb> seen;
    for (const Point& p : points) seen.push_back(pixel_at(display, root, p.x, p.y));
    const double at = now_ms();
    if (first) {
      std::printf("ready %.0f %.0f %.0f\n", seen[0].r, seen[0].g, seen[0].b);
      std::fflush(stdout);
      first = false;
      last = seen;
    } else if (look == "changed") {
      if (seen != last) {
        std::printf("seen %.3f %.0f %.0f %.0f\n", at, seen[0].r, seen[0].g, seen[0].b);
        return 0;
      }
    } else if (look == "settled") {
      if (seen != last) {
        changed = true;
        changed_at = at;
        last = seen;
      } else if (changed && at - changed_at >= settle) {
        std::printf("seen %.3f %.0f %.0f %.0f\n", changed_at, seen[0].r, seen[0].g, seen[0].b);
        return 0;
      }
    } else {
      std::size_t i = 0;
      while (i < points.size() && shows(seen[i], points[i].desktop, low, high)) ++i;
      if (i == points.size()) {
        std::printf("seen %.3f %.0f %.0f %.0f\n", at, seen[0].r, seen[0].g, seen[0].b);
        return 0;
      }
      last = seen;
    }
    if (at > end) {
      std::size_t i = 0;
      while (i + 1 < points.size() && shows(last[i], points[i].desktop, low, high)) ++i;
      std::printf("timeout %.0f %.0f %.0f\n", last[i].r, last[i].g, last[i].b);
      return 3;
    }
    usleep(1000);
  }
}
