// The arguments of the page's four commands, as taken from the call's argument object. The
// texts point into that object and live as long as the call.
#pragma once

#include <optional>
#include <string_view>

#include "commands/rgba_pixels.hpp"

namespace lumarello::commands {

// Takes nothing: whatever the call carries is ignored.
struct CapturePrimaryScreenArgs {};

struct SavePngToPathArgs {
  std::string_view data_url;  // key dataUrl
  std::string_view path;      // key path
};

// Save's form for the editor's own pixels: the host encodes them and writes the PNG.
struct SavePixelsToPathArgs {
  RgbaPixels pixels;      // keys pixels, width, height
  std::string_view path;  // key path
};

struct SavePngFromDataUrlArgs {
  std::string_view data_url;                  // key dataUrl
  std::optional<std::string_view> file_name;  // key fileName; absent or null means none
};

// Upload's form: the editor's pixels, answered as the PNG of them.
struct EncodePngFromPixelsArgs {
  RgbaPixels pixels;  // keys pixels, width, height
};

struct LoadImageFileAsDataUrlArgs {
  std::string_view path;  // key path
};

}  // namespace lumarello::commands
