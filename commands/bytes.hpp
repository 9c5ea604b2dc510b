// The byte block in which images and files travel through the commands.
#pragma once

#include <cstdint>
#include <vector>

namespace lumarello::commands {

using Bytes = std::vector<std::uint8_t>;

}  // namespace lumarello::commands
