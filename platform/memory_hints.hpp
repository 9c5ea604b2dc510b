// Hints to the system about how the program will use large blocks of memory.
#pragma once

#include <cstddef>

#include "webshell/large_pages.hpp"

namespace lumarello::platform {

using webshell::prefer_large_pages;

// The web engine's processes inherit this process's environment. Ask their allocator to back
// its large blocks (screen-sized pictures and canvases) with large pages too, by adding the C
// library's tunable for it; a choice of that tunable already in the environment is kept.
// Call before any other thread runs.
void prefer_large_pages_in_child_processes();

}  // namespace lumarello::platform
