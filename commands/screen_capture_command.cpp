/*
 * Turns a capture of the first display into a command answer, in two shapes: reply_for encodes the
 * pixels to PNG and answers with a data URL, and pixels_outcome hands the raw RGBA rows over as
 * bytes. failure_text maps the capture facility's failed step to the error texts that both shapes
 * share. The synchronous form reads through capture_listed_first_display, while the callback forms
 * go through capture_first_display and answer from inside its callback.
 */
#include "commands/screen_capture_command.hpp"

#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "commands/data_url.hpp"
#include "commands/png_encoder.hpp"
#include "platform/display_capture.hpp"

namespace lumarello::commands {

namespace {

// The error text of a capture that failed; nothing when it did not.
std::optional<std::string> failure_text(const platform::FirstDisplayCapture& captured) {
  const auto* failure = std::get_if<platform::CaptureFailure>(&captured);
  if (failure == nullptr) return std::nullopt;
  // Only CaptureDisplay breaks out of the switch; it reaches the general "Failed to capture
  // screen: " text.
  switch (failure->step) {
    case platform::CaptureFailure::Step::ListDisplays:
      return "Failed to list screens: " + failure->text;
    case platform::CaptureFailure::Step::NoDisplays:
      return std::string("No screens found.");
    case platform::CaptureFailure::Step::CaptureDisplay:
      break;
  }
  return "Failed to capture screen: " + failure->text;
}

CommandReply reply_for(platform::FirstDisplayCapture captured) {
  if (auto failure = failure_text(captured)) return CommandReply::failure(*failure);
  platform::CapturedImage image = std::move(std::get<platform::CapturedImage>(captured));
  // The span reads image.pixels, so the release below must wait until encoding is done.
  auto encoded = encode_png_rgba(image.width, image.height, {image.pixels.data(), image.pixels.size()});
  // Released before the text is built, so the pixels, the PNG and its text never all
  // exist at once.
  image.pixels = {};
  if (auto* failure = std::get_if<PngFailure>(&encoded)) {
    // A header failure means the encoder refused the dimensions, e.g. a zero width.
    const char* prefix = failure->stage == PngStage::Header ? "Failed to write PNG header: " : "Failed to encode PNG: ";
    return CommandReply::failure(prefix + failure->text);
  }
  Bytes png = std::move(std::get<Bytes>(encoded));
  return CommandReply::success(make_data_url("image/png", png));
}

// The captured pixels handed to the page as they are: the capture's own memory file, sealed, or
// where the pixels live in none, a sealed copy.
webshell::CommandOutcome pixels_outcome(platform::FirstDisplayCapture captured) {
  if (auto failure = failure_text(captured)) return webshell::CommandOutcome::failure(*failure);
  platform::CapturedImage image = std::move(std::get<platform::CapturedImage>(captured));
  // No encoder runs on this path to refuse a zero size, so the check is made here with the
  // encoder's texts, and both commands fail alike.
  if (image.width == 0 || image.height == 0) {
    return webshell::CommandOutcome::failure(image.width == 0 ? "Failed to capture screen: Zero width not allowed"
                                                              : "Failed to capture screen: Zero height not allowed");
  }
  // A negative value means the pixels are held in no file, so they are copied into sealed bytes
  // instead.
  const int fd = image.pixels.take_file();
  auto bytes = fd >= 0 ? webshell::HandedBytes::seal(fd)
                       : webshell::HandedBytes::copy_of(image.pixels.data(), image.pixels.size());
  if (!bytes) return webshell::CommandOutcome::failure("Failed to capture screen: " + bytes.error());
  // Width and height go in the JSON, and the rows go separately under "pixels".
  return webshell::CommandOutcome::with_bytes(webshell::Json{{"width", image.width}, {"height", image.height}},
                                              "pixels", std::move(bytes.value()));
}

}  // namespace

CommandReply capture_primary_screen(const CapturePrimaryScreenArgs&) {
  return reply_for(platform::capture_listed_first_display());
}

void capture_primary_screen(const CapturePrimaryScreenArgs&, std::function<void(CommandReply)> answer) {
  // answer is moved into the callback, and each capture result is turned into one reply there.
  platform::capture_first_display(
      [answer = std::move(answer)](platform::FirstDisplayCapture captured) { answer(reply_for(std::move(captured))); });
}

}  // namespace lumarello::commands

namespace lumarello::commands {

void capture_primary_screen_pixels(std::function<void(webshell::CommandOutcome)> answer) {
  platform::capture_first_display([answer = std::move(answer)](platform::FirstDisplayCapture captured) {
    answer(pixels_outcome(std::move(captured)));
  });
}

}  // namespace lumarello::commands
