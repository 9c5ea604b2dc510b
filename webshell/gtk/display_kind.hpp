// Which kind of display GDK opened at start; it decides which backend serves the screen and
// the keyboard, and it does not change while the program runs.
#pragma once

namespace webshell {

// True under Wayland, where the desktop owns the keyboard and the screen and lends them through
// its portals; false on an X11 display (XWayland included, under GDK_BACKEND=x11).
bool is_wayland_display();

}  // namespace webshell
