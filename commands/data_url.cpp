/*
 * Builds base64 data URLs in one presized string and takes their payload back out, leaving the
 * media type unchecked.
 */
#include "commands/data_url.hpp"

#include "commands/base64.hpp"
#include "platform/memory_hints.hpp"

namespace lumarello::commands {

webshell::Result<Bytes> decode_data_url_payload(std::string_view data_url) {
  // Only the first comma splits header from payload; any later comma reaches the decoder as an
  // invalid symbol.
  const std::size_t comma = data_url.find(',');
  if (comma == std::string_view::npos) return webshell::Error{"Invalid image data URL."};
  auto bytes = decode_base64(data_url.substr(comma + 1));
  if (!bytes) return webshell::Error{"Failed to decode PNG data: " + bytes.error()};
  return bytes;
}

ImageDataUrl make_data_url(std::string_view media_type, std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kHead = "data:";
  constexpr std::string_view kMarker = ";base64,";
  ImageDataUrl text;
  // Reserves the exact final length: 5 bytes round up to 8 characters, so appending never
  // reallocates. The large-page hint needs the reserved buffer, so it must come after this.
  text.reserve(kHead.size() + media_type.size() + kMarker.size() + (bytes.size() + 2) / 3 * 4);
  platform::prefer_large_pages(text.data(), text.capacity());
  text.append(kHead).append(media_type).append(kMarker);
  append_base64(text, bytes);
  return text;
}

}  // namespace lumarello::commands
