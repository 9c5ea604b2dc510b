// The commands that move image bytes between the page and the file system.
#pragma once

#include <optional>
#include <string_view>

#include "commands/argument_records.hpp"
#include "commands/command_reply.hpp"

namespace lumarello::commands {

inline constexpr std::string_view DEFAULT_CAPTURE_FILE_NAME = "lumarello_capture.png";

// The media type of the image types that can be loaded, by extension, ASCII letters compared
// without case: png, jpg, jpeg, webp, gif, bmp.
std::optional<std::string_view> image_mime_for_extension(std::string_view extension);

// Writes the data URL's bytes to the path; success text the path as received. Errors: those
// of decode_data_url_payload, "Image data is empty." (nothing is written),
// "Failed to save PNG: " + the system's error text.
CommandReply save_png_to_path(const SavePngToPathArgs& args);

// The same for the editor's pixels, encoded here as the capture is. Errors:
// "Failed to encode PNG: " + the encoder's text, "Failed to save PNG: " + the system's error text.
CommandReply save_png_to_path(const SavePixelsToPathArgs& args);

// The PNG of the editor's pixels as a data URL, for an upload. Error: "Failed to encode PNG: " +
// the encoder's text.
CommandReply encode_png_from_pixels(const EncodePngFromPixelsArgs& args);

// Writes the data URL's bytes into the Pictures folder, else the Downloads folder, under the
// given name or DEFAULT_CAPTURE_FILE_NAME; success text the full path written. Errors: those
// of decode_data_url_payload, "Image data is empty.", "Could not find Pictures or Downloads folder.",
// "Failed to save PNG: " + the system's error text.
CommandReply save_png_from_data_url(const SavePngFromDataUrlArgs& args);

// The image file at the path as a data URL. Errors: "Dropped path is not a file.",
// "Unsupported image type. Use PNG, JPG, WEBP, GIF, or BMP.",
// "Failed to read image file: " + the system's error text, "Image file is empty.".
CommandReply load_image_file_as_data_url(const LoadImageFileAsDataUrlArgs& args);

}  // namespace lumarello::commands
