/*
 * Moves picture bytes between the page and the disk. Both save_png_to_path forms and
 * save_png_from_data_url first turn their input into PNG bytes: a data URL's decoded payload, or
 * the editor's RGBA pixels run through the encoder. Only then do they choose a place and write
 * through write_picture, so every write failure carries the same "Failed to save PNG: " prefix.
 * encode_png_from_pixels returns the PNG as a data URL without writing.
 * load_image_file_as_data_url goes the other way, reading an image file into a data URL once its
 * extension is found in the case-blind table.
 */
#include "commands/file_commands.hpp"

#include <array>
#include <string>
#include <utility>
#include <variant>

#include "commands/data_url.hpp"
#include "commands/png_encoder.hpp"
#include "platform/file_system.hpp"
#include "platform/known_folders.hpp"
#include "platform/paths.hpp"

namespace lumarello::commands {

namespace {

// Pairs an extension with the media type that goes into the data URL; jpg and jpeg both map to
// image/jpeg.
struct ImageType {
  std::string_view extension;
  std::string_view media_type;
};

constexpr std::array<ImageType, 6> kImageTypes = {{
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"webp", "image/webp"},
    {"gif", "image/gif"},
    {"bmp", "image/bmp"},
}};

// Only A to Z are changed, so "PNG" matches "png" with no locale rules, and any other byte
// compares as it is.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Unequal lengths fail at once, so "jpg" never reaches the loop against "jpeg".
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The bytes of a picture to save: a data URL's payload, never empty. An engine that cannot export
// a picture hands over an empty one, and a 0-byte file would be reported as saved.
webshell::Result<Bytes> picture_bytes(std::string_view data_url) {
  auto bytes = decode_data_url_payload(data_url);
  if (!bytes) return webshell::Error{bytes.error()};
  if (bytes.value().empty()) return webshell::Error{"Image data is empty."};
  return std::move(bytes.value());
}

// Flattens the encoder's variant into a Result; header and row failures get the same "Failed to
// encode PNG: " prefix here, whatever the stage.
webshell::Result<Bytes> encode_pixels(const RgbaPixels& pixels) {
  auto png = encode_png_rgba(pixels.width, pixels.height, pixels.bytes);
  if (auto* failure = std::get_if<PngFailure>(&png)) return webshell::Error{"Failed to encode PNG: " + failure->text};
  return std::move(std::get<Bytes>(png));
}

// answer is the success text the caller picks: the path as received for save_png_to_path, or the
// joined full path for save_png_from_data_url.
CommandReply write_picture(const std::filesystem::path& path, const Bytes& bytes, std::string answer) {
  if (auto written = platform::write_whole_file(path, bytes); !written) {
    return CommandReply::failure("Failed to save PNG: " + written.error());
  }
  return CommandReply::success(std::move(answer));
}

}  // namespace

// The first entry that matches wins, e.g. "JPEG" gives "image/jpeg", while "tiff" runs off the
// table and gives nullopt.
std::optional<std::string_view> image_mime_for_extension(std::string_view extension) {
  for (const ImageType& type : kImageTypes) {
    if (equal_ignoring_ascii_case(extension, type.extension)) return type.media_type;
  }
  return std::nullopt;
}

CommandReply save_png_to_path(const SavePngToPathArgs& args) {
  auto bytes = picture_bytes(args.data_url);
  if (!bytes) return CommandReply::failure(bytes.error());
  // The success text echoes args.path unchanged, not the converted path.
  return write_picture(platform::path_from_text(args.path), bytes.value(), std::string(args.path));
}

CommandReply save_png_to_path(const SavePixelsToPathArgs& args) {
  auto png = encode_pixels(args.pixels);
  if (!png) return CommandReply::failure(png.error());
  return write_picture(platform::path_from_text(args.path), png.value(), std::string(args.path));
}

CommandReply encode_png_from_pixels(const EncodePngFromPixelsArgs& args) {
  auto png = encode_pixels(args.pixels);
  if (!png) return CommandReply::failure(png.error());
  return CommandReply::success(make_data_url("image/png", png.value()));
}

CommandReply save_png_from_data_url(const SavePngFromDataUrlArgs& args) {
  // Decoding comes first: a bad data URL is reported even where neither folder exists.
  auto bytes = picture_bytes(args.data_url);
  if (!bytes) return CommandReply::failure(bytes.error());
  // Downloads is only looked up when no Pictures folder is found.
  auto folder = platform::find_pictures_folder();
  if (!folder) folder = platform::find_downloads_folder();
  if (!folder) return CommandReply::failure("Could not find Pictures or Downloads folder.");
  const std::string_view name = args.file_name.value_or(DEFAULT_CAPTURE_FILE_NAME);
  const std::filesystem::path target = platform::join_path(*folder, platform::path_from_text(name));
  // The joined path is turned back into text, so the page learns the full path where the file
  // went.
  return write_picture(target, bytes.value(), platform::path_to_text(target));
}

CommandReply load_image_file_as_data_url(const LoadImageFileAsDataUrlArgs& args) {
  const std::filesystem::path path = platform::path_from_text(args.path);
  auto metadata = platform::query_file_metadata(path);
  // A failed metadata query and an existing non-regular path, such as a folder, get the same text.
  if (!metadata || !metadata.value().is_regular_file()) return CommandReply::failure("Dropped path is not a file.");

  // The type is decided by the name alone, before anything is read.
  const auto extension = platform::file_extension(path);
  // A name with no extension is treated as an unsupported type.
  const auto media_type = extension ? image_mime_for_extension(*extension) : std::nullopt;
  if (!media_type) return CommandReply::failure("Unsupported image type. Use PNG, JPG, WEBP, GIF, or BMP.");

  auto bytes = platform::read_whole_file(path);
  if (!bytes) return CommandReply::failure("Failed to read image file: " + bytes.error());
  // An empty file is refused even when its extension is accepted.
  if (bytes.value().empty()) return CommandReply::failure("Image file is empty.");
  return CommandReply::success(make_data_url(*media_type, bytes.value()));
}

}  // namespace lumarello::commands
