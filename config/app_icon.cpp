#include "config/app_context.hpp"

namespace lumarello {

const std::array<std::uint8_t, 1024> APP_ICON_IMAGE = {
#include "config/app_icon_pixels.inc"
};

}  // namespace lumarello
