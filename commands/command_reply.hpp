// What one page command answers: a success text, or an error text that rejects the call.
#pragma once

#include <string>
#include <utility>

namespace lumarello::commands {

struct CommandReply {
  bool ok = true;
  std::string text;  // the success text, or the error text when not ok

  static CommandReply success(std::string value) { return {true, std::move(value)}; }
  static CommandReply failure(std::string error) { return {false, std::move(error)}; }
};

}  // namespace lumarello::commands
