// The first display through the desktop's screenshot portal, for sessions in which the
// program may not read the screen itself.
#pragma once

#include <functional>

#include "platform/display_capture.hpp"

namespace lumarello::platform {

// Asks org.freedesktop.portal.Screenshot for a picture of the desktop without asking the user,
// cuts the first monitor GDK lists out of it and hands it to `done` on the main thread.
void capture_through_portal(std::function<void(FirstDisplayCapture)> done);

}  // namespace lumarello::platform
