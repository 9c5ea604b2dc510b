// The capture_primary_screen command: the first display the system lists, as a PNG data URL.
#pragma once

#include <functional>

#include "commands/argument_records.hpp"
#include "commands/command_reply.hpp"
#include "webshell/shell.hpp"

namespace lumarello::commands {

// Success text "data:image/png;base64," + the PNG. Error texts:
//   "Failed to list screens: " + the facility's text
//   "No screens found."
//   "Failed to capture screen: " + the facility's text
//   "Failed to write PNG header: " + the encoder's text
//   "Failed to encode PNG: " + the encoder's text
// This form reads the listed first display at once (an X11 session).
CommandReply capture_primary_screen(const CapturePrimaryScreenArgs& args = {});

// The same reply, in whatever way the session allows: `answer` runs once on the main thread,
// before this returns where the screen is read directly, when the desktop answers otherwise.
void capture_primary_screen(const CapturePrimaryScreenArgs& args, std::function<void(CommandReply)> answer);

// The same capture for the selection stage, which needs the pixels and no PNG: answers
// {width, height} with the R, G, B, A rows (top down, no padding) handed over under "pixels",
// or the same error texts.
void capture_primary_screen_pixels(std::function<void(webshell::CommandOutcome)> answer);

}  // namespace lumarello::commands
