// Hints to the system about how the program will use large blocks of memory.
#pragma once

#include <cstddef>

namespace lumarello::platform {

// The block is large and will be written through soon: back it with large pages where the
// system offers them, so filling it takes a few page faults instead of thousands. Only a
// hint: it changes no contents and may do nothing.
void prefer_large_pages(void* data, std::size_t size);

}  // namespace lumarello::platform
