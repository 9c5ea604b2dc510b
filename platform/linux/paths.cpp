// Paths on Linux are byte strings with "/" as the only separator; page texts are UTF-8.
#include "platform/paths.hpp"

#include <cstdint>

namespace lumarello::platform {

namespace {

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes there do not
// begin one; `consumed` is then the length of the ill-formed part (its maximal subpart).
std::size_t utf8_sequence(std::string_view text, std::size_t i, std::size_t& consumed) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t lead = byte(i);
  consumed = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint8_t low = 0x80;
  std::uint8_t high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const std::uint8_t b = byte(i + k);
    const bool in_range = k == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!in_range) return 0;
    consumed = k + 1;
  }
  return length;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(text, i, consumed);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

}  // namespace

std::filesystem::path path_from_text(std::string_view text) { return std::filesystem::path(std::string(text)); }

std::string path_to_text(const std::filesystem::path& path) {
  const std::string& bytes = path.native();
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(bytes, i, consumed);
    if (length == 0) {
      text += "\xEF\xBF\xBD";
      i += consumed;
    } else {
      text.append(bytes, i, length);
      i += length;
    }
  }
  return text;
}

std::filesystem::path join_path(const std::filesystem::path& folder, const std::filesystem::path& name) {
  const std::string& base = folder.native();
  const std::string& tail = name.native();
  if (!tail.empty() && tail.front() == '/') return name;
  if (base.empty()) return name;
  std::string joined = base;
  if (joined.back() != '/') joined += '/';
  joined += tail;
  return std::filesystem::path(std::move(joined));
}

std::optional<std::string> file_extension(const std::filesystem::path& path) {
  std::string_view text = path.native();
  // A trailing separator does not start a new component.
  while (text.size() > 1 && text.back() == '/') text.remove_suffix(1);
  const std::size_t slash = text.rfind('/');
  const std::string_view component = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (component == "." || component == "..") return std::nullopt;
  const std::size_t dot = component.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = component.substr(dot + 1);
  if (!is_valid_utf8(extension)) return std::nullopt;
  return std::string(extension);
}

}  // namespace lumarello::platform
