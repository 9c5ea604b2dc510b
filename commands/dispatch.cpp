/*
 * Routes a page command by name to its handler. It takes each argument from the JSON object as a
 * view into that object and refuses the call with a named error at the first one missing or
 * wrongly typed. Otherwise it runs the command and turns its CommandReply into the outcome the
 * responder takes. The return value is false only for a name not handled here, and in that case
 * respond is never called. The argument views live only as long as args, so the commands must use
 * them before that object goes away.
 */
#include "commands/dispatch.hpp"

#include <string>

#include "commands/argument_records.hpp"
#include "commands/command_reply.hpp"
#include "commands/file_commands.hpp"
#include "commands/screen_capture_command.hpp"

namespace lumarello::commands {

namespace {

using webshell::CommandOutcome;
using webshell::Json;

// A non-object args, such as an array or null, reads as every key missing, so the caller reports
// "is missing its argument".
const Json* find_key(const Json& args, std::string_view key) {
  if (!args.is_object()) return nullptr;
  const auto found = args.find(key);
  return found == args.end() ? nullptr : &*found;
}

webshell::Error missing(std::string_view command, std::string_view key) {
  return {"Command " + std::string(command) + " is missing its argument " + std::string(key)};
}

webshell::Error not_a_text(std::string_view command, std::string_view key) {
  return {"Command " + std::string(command) + " needs a string for its argument " + std::string(key)};
}

// The text under the key; refused when the key is missing or holds something else.
webshell::Result<std::string_view> take_string_argument(const Json& args, std::string_view command,
                                                        std::string_view key) {
  const Json* value = find_key(args, key);
  if (value == nullptr) return missing(command, key);
  if (!value->is_string()) return not_a_text(command, key);
  // The view points into the Json string and becomes invalid once args is gone.
  return std::string_view(value->get_ref<const std::string&>());
}

// The text under the key, or none when it is missing or null; refused when it holds anything else.
webshell::Result<std::optional<std::string_view>> take_optional_string_argument(const Json& args,
                                                                                std::string_view command,
                                                                                std::string_view key) {
  const Json* value = find_key(args, key);
  // A missing key and an explicit null both give an empty optional; only a present value that is
  // not a string is an error.
  if (value == nullptr || value->is_null()) return std::optional<std::string_view>();
  if (!value->is_string()) return not_a_text(command, key);
  return std::optional<std::string_view>(value->get_ref<const std::string&>());
}

// On success the text becomes a JSON string value; on failure the error text passes on unchanged.
CommandOutcome answer(CommandReply reply) {
  if (reply.ok) return CommandOutcome::success(Json(std::move(reply.text)));
  return CommandOutcome::failure(std::move(reply.text));
}

}  // namespace

bool dispatch_page_command(webshell::App&, std::string_view name, const Json& args,
                           webshell::CommandResponder respond) {
  // Arguments are taken in a fixed order and all of them before the command runs. The capture
  // answers when the screen has been read, which under Wayland is when the desktop has answered;
  // the others answer before this returns.
  if (name == "capture_primary_screen") {
    // The responder moves into the callback, which may run after this function returns; the reply
    // is converted only when it arrives.
    capture_primary_screen(CapturePrimaryScreenArgs{},
                           [respond = std::move(respond)](CommandReply reply) { respond(answer(std::move(reply))); });
    return true;
  }
  if (name == "capture_primary_screen_pixels") {
    // This command gets the responder itself and builds its own outcome.
    capture_primary_screen_pixels(std::move(respond));
    return true;
  }
  // The pixel form of save_png_to_path is checked before the data-URL form of the same name below,
  // so a call that carries pixels never reaches that branch.
  if (name == "save_png_to_path" && carries_pixels(args)) {
    auto pixels = take_rgba_pixels(args, name);
    // The comma expression answers with the error, then returns true, because the name was
    // recognised even though the call failed.
    if (!pixels) return respond(CommandOutcome::failure(pixels.error())), true;
    auto path = take_string_argument(args, name, "path");
    if (!path) return respond(CommandOutcome::failure(path.error())), true;
    // Pixels are taken before path, so when both are bad the pixels error is the one reported.
    respond(answer(save_png_to_path(SavePixelsToPathArgs{pixels.value(), path.value()})));
    return true;
  }
  if (name == "encode_png_from_pixels") {
    auto pixels = take_rgba_pixels(args, name);
    if (!pixels) return respond(CommandOutcome::failure(pixels.error())), true;
    respond(answer(encode_png_from_pixels({pixels.value()})));
    return true;
  }
  if (name == "save_png_to_path") {
    auto data_url = take_string_argument(args, name, "dataUrl");
    if (!data_url) return respond(CommandOutcome::failure(data_url.error())), true;
    auto path = take_string_argument(args, name, "path");
    if (!path) return respond(CommandOutcome::failure(path.error())), true;
    respond(answer(save_png_to_path({data_url.value(), path.value()})));
    return true;
  }
  if (name == "save_png_from_data_url") {
    auto data_url = take_string_argument(args, name, "dataUrl");
    if (!data_url) return respond(CommandOutcome::failure(data_url.error())), true;
    // An absent or null fileName passes as none; only a value of the wrong type stops the call.
    auto file_name = take_optional_string_argument(args, name, "fileName");
    if (!file_name) return respond(CommandOutcome::failure(file_name.error())), true;
    respond(answer(save_png_from_data_url({data_url.value(), file_name.value()})));
    return true;
  }
  if (name == "load_image_file_as_data_url") {
    auto path = take_string_argument(args, name, "path");
    if (!path) return respond(CommandOutcome::failure(path.error())), true;
    respond(answer(load_image_file_as_data_url({path.value()})));
    return true;
  }
  // An unknown name returns false without calling respond.
  return false;
}

}  // namespace lumarello::commands
