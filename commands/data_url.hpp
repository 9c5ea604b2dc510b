// Image data URLs: "data:" + media type + ";base64," + the image file's bytes in base64.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "commands/bytes.hpp"
#include "webshell/result.hpp"

namespace lumarello::commands {

// An image data URL held as its text.
using ImageDataUrl = std::string;

// The bytes after the first comma, base64-decoded. Nothing before the comma is looked at, so
// any media type is accepted. Errors: "Invalid image data URL." when there is no comma;
// "Failed to decode PNG data: " + the decoder's text when the rest is not strict base64.
webshell::Result<Bytes> decode_data_url_payload(std::string_view data_url);

ImageDataUrl make_data_url(std::string_view media_type, std::span<const std::uint8_t> bytes);

}  // namespace lumarello::commands
