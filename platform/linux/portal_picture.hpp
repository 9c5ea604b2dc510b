// The picture file a screenshot portal names in its answer. The portal may name any path, so
// the file is opened without waiting and checked before a byte of it is read, its size is taken
// from its header before anything is decoded, and the decoding runs off the main loop. Once read,
// the file is removed when it is plainly the one the portal wrote for this request; every other
// file is left as it is.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <ctime>
#include <functional>
#include <string>

#include "platform/display_capture.hpp"

namespace lumarello::platform {

// The largest picture the request may answer with, in pixels.
struct PictureBounds {
  int width = 0;
  int height = 0;
};

// Reads the picture at `path` on a worker thread: it must be a regular file (not a link, not a
// pipe or device) owned by the user, no larger than `bounds`; `use` gets the decoded picture
// there, and `done` gets what `use` made (or why the file was refused) on the main thread. The
// file is removed when it is a regular file of the user's that was made at or after `sent` (the
// request's send time on the clock files are stamped with: see `file_clock_now`), read or not.
void read_portal_picture(std::string path, PictureBounds bounds, timespec sent,
                         std::function<FirstDisplayCapture(GdkPixbuf*)> use,
                         std::function<void(FirstDisplayCapture)> done);

// Now, on the clock the kernel stamps files with (which can lag the precise clock by a tick).
timespec file_clock_now();

}  // namespace lumarello::platform
