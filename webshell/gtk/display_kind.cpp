/*
 * Answers whether GDK's default display is Wayland; false when no display is open or GDK lacks
 * Wayland support.
 */
#include "webshell/gtk/display_kind.hpp"

#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

namespace webshell {

bool is_wayland_display() {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
#else
  return false;
#endif
}

}  // namespace webshell
