// Hints to the system about how the program will use large blocks of memory.
#pragma once

#include <cstddef>

namespace lumarello::platform {

// The block is large and will be written through soon: back it with large pages where the
// system offers them, so filling it takes a few page faults instead of thousands. Only a
// hint: it changes no contents and may do nothing.
void prefer_large_pages(void* data, std::size_t size);

// The web engine's processes inherit this process's environment. Ask their allocator to back
// its large blocks (screen-sized pictures and canvases) with large pages too, by adding the C
// library's tunable for it; a choice of that tunable already in the environment is kept.
// Call before any other thread runs.
void prefer_large_pages_in_child_processes();

}  // namespace lumarello::platform
