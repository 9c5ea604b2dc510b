#include "commands/screen_capture_command.hpp"

#include <utility>
#include <variant>

#include "commands/data_url.hpp"
#include "commands/png_encoder.hpp"
#include "platform/display_capture.hpp"

namespace lumarello::commands {

CommandReply capture_primary_screen(const CapturePrimaryScreenArgs&) {
  platform::CapturedImage image;
  {
    auto displays = platform::list_displays();
    if (!displays) return CommandReply::failure("Failed to list screens: " + displays.error());
    if (displays.value().empty()) return CommandReply::failure("No screens found.");
    // The first display listed, whichever is marked primary.
    auto captured = platform::capture_display(displays.value().front());
    if (!captured) return CommandReply::failure("Failed to capture screen: " + captured.error());
    image = std::move(captured.value());
  }

  auto encoded = encode_png_rgba(image.width, image.height, {image.pixels.data(), image.pixels.size()});
  // Released before the text is built, so the pixels, the PNG and its text never all
  // exist at once.
  image.pixels = {};
  if (auto* failure = std::get_if<PngFailure>(&encoded)) {
    const char* prefix = failure->stage == PngStage::Header ? "Failed to write PNG header: " : "Failed to encode PNG: ";
    return CommandReply::failure(prefix + failure->text);
  }
  Bytes png = std::move(std::get<Bytes>(encoded));
  return CommandReply::success(make_data_url("image/png", png));
}

}  // namespace lumarello::commands
