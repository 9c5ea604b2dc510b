/*
 * Checks the pixel form of a call's arguments and turns it into an RgbaPixels view. Checks run in
 * order: presence and type of pixels, then width, then height, then the byte count; each failure
 * text starts "Command <name>". The bytes are not copied, so the view is valid only while args
 * lives.
 */
#include "commands/rgba_pixels.hpp"

#include <cmath>
#include <string>

namespace lumarello::commands {

namespace {

using webshell::Json;

std::string prefix(std::string_view command) { return "Command " + std::string(command); }

// A whole number from 1 to the largest side a PNG may have, as the page's numbers arrive
// (integers, or floating point with no fraction).
webshell::Result<std::uint32_t> take_side(const Json& args, std::string_view command, const char* key) {
  const auto found = args.find(key);
  if (found == args.end()) return webshell::Error{prefix(command) + " is missing its argument " + key};
  // Starting at -1 means a string, bool or null fails the range check below with the same text as
  // an out-of-range number.
  double value = -1;
  if (found->is_number_integer() || found->is_number_unsigned() || found->is_number_float())
    value = found->get<double>();
  // The negated form also refuses NaN; e.g. 3.0 passes as 3, while 2.5, 0 and 2147483648 fail.
  if (!(value >= 1 && value <= 0x7FFFFFFF && std::floor(value) == value)) {
    return webshell::Error{prefix(command) + " needs a whole number from 1 to 2147483647 for its argument " + key};
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

bool carries_pixels(const Json& args) { return args.is_object() && args.contains("pixels"); }

webshell::Result<RgbaPixels> take_rgba_pixels(const Json& args, std::string_view command) {
  if (!carries_pixels(args)) return webshell::Error{prefix(command) + " is missing its argument pixels"};
  const Json& pixels = args.at("pixels");
  if (!pixels.is_binary()) return webshell::Error{prefix(command) + " needs bytes for its argument pixels"};
  auto width = take_side(args, command, "width");
  if (!width) return webshell::Error{width.error()};
  auto height = take_side(args, command, "height");
  if (!height) return webshell::Error{height.error()};
  const auto& bytes = pixels.get_binary();
  // Computed in 64 bits so large sides cannot wrap; e.g. 2 x 3 needs 24 bytes.
  const std::uint64_t expected = std::uint64_t{width.value()} * height.value() * 4;
  if (bytes.size() != expected) {
    return webshell::Error{prefix(command) + " needs width x height x 4 bytes of pixels (" +
                           std::to_string(width.value()) + " x " + std::to_string(height.value()) +
                           " x 4 = " + std::to_string(expected) + "), got " + std::to_string(bytes.size())};
  }
  return RgbaPixels{width.value(), height.value(), {bytes.data(), bytes.size()}};
}

}  // namespace lumarello::commands
