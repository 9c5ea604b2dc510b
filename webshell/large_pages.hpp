// Large blocks of memory that are about to be filled.
#pragma once

#include <cstddef>

namespace webshell {

// The block is large and will be written through soon: back it with large pages where the
// system offers them, so filling it takes a few page faults instead of thousands. Only a
// hint: it changes no contents and may do nothing.
void prefer_large_pages(void* data, std::size_t size);

}  // namespace webshell
