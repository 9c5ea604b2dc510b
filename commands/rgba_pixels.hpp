// A picture handed over by the page as its raw pixels (the canvas's own RGBA bytes), the form in
// which Save and Upload send what the editor shows, so the host's encoder makes the PNG.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "webshell/result.hpp"
#include "webshell/shell.hpp"

namespace lumarello::commands {

struct RgbaPixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::span<const std::uint8_t> bytes;  // width x height x 4: R, G, B, A, top row first
};

// Whether the call carries the pixel form (a `pixels` key) rather than a data URL.
bool carries_pixels(const webshell::Json& args);

// Takes `pixels` (bytes), `width` and `height` (whole numbers from 1), in this order, and checks
// that there are exactly width x height x 4 bytes. The bytes point into the argument object.
webshell::Result<RgbaPixels> take_rgba_pixels(const webshell::Json& args, std::string_view command);

}  // namespace lumarello::commands
