// The one handler of the page's own commands.
#pragma once

#include <string_view>

#include "webshell/shell.hpp"

namespace lumarello::commands {

// Runs the command of that name (matched exactly, case included) with its arguments taken
// from the call's argument object: capture_primary_screen, capture_primary_screen_pixels (the
// stage's road: the pixels themselves, no PNG), save_png_to_path,
// save_png_from_data_url, load_image_file_as_data_url, and encode_png_from_pixels, Upload's
// way to the host's encoder. save_png_to_path also takes the editor's pixels (keys pixels,
// width, height) in place of dataUrl. A missing or mistyped argument is
// refused with a text naming the key and the command, before the command runs. Any other
// name is not ours: false, respond is never called, and the shell answers that the command was
// not found. Each command answers through respond before returning.
bool dispatch_page_command(webshell::App& app, std::string_view name, const webshell::Json& args,
                           webshell::CommandResponder respond);

}  // namespace lumarello::commands
