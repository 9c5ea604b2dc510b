#include "commands/screen_capture_command.hpp"

#include <utility>
#include <variant>

#include "commands/data_url.hpp"
#include "commands/png_encoder.hpp"
#include "platform/display_capture.hpp"

namespace lumarello::commands {

namespace {

CommandReply reply_for(platform::FirstDisplayCapture captured) {
  if (auto* failure = std::get_if<platform::CaptureFailure>(&captured)) {
    switch (failure->step) {
      case platform::CaptureFailure::Step::ListDisplays:
        return CommandReply::failure("Failed to list screens: " + failure->text);
      case platform::CaptureFailure::Step::NoDisplays:
        return CommandReply::failure("No screens found.");
      case platform::CaptureFailure::Step::CaptureDisplay:
        return CommandReply::failure("Failed to capture screen: " + failure->text);
    }
  }
  platform::CapturedImage image = std::move(std::get<platform::CapturedImage>(captured));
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

}  // namespace

CommandReply capture_primary_screen(const CapturePrimaryScreenArgs&) {
  return reply_for(platform::capture_listed_first_display());
}

void capture_primary_screen(const CapturePrimaryScreenArgs&, std::function<void(CommandReply)> answer) {
  platform::capture_first_display(
      [answer = std::move(answer)](platform::FirstDisplayCapture captured) { answer(reply_for(std::move(captured))); });
}

}  // namespace lumarello::commands
