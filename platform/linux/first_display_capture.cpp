// Which road a capture takes, chosen by the display GDK opened: an X11 display is read
// directly, a Wayland session goes through the desktop's screenshot portal.
#include "platform/display_capture.hpp"
#include "platform/linux/portal_display_capture.hpp"
#include "webshell/gtk/display_kind.hpp"

namespace lumarello::platform {

FirstDisplayCapture capture_listed_first_display() {
  auto displays = list_displays();
  if (!displays) return CaptureFailure{CaptureFailure::Step::ListDisplays, displays.error()};
  if (displays.value().empty()) return CaptureFailure{CaptureFailure::Step::NoDisplays, {}};
  // The first display listed, whichever is marked primary.
  auto captured = capture_display(displays.value().front());
  if (!captured) return CaptureFailure{CaptureFailure::Step::CaptureDisplay, captured.error()};
  return std::move(captured.value());
}

void capture_first_display(std::function<void(FirstDisplayCapture)> done) {
  // Decided by the session GDK opened at start; it does not change while the program runs.
  static const bool through_portal = webshell::is_wayland_display();
  if (through_portal) {
    capture_through_portal(std::move(done));
    return;
  }
  done(capture_listed_first_display());
}

}  // namespace lumarello::platform
