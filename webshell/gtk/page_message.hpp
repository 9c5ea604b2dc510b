// Reading one script message of the page: only as far as each step needs, within a budget of
// values and bytes. The command name is read first, so that the caller can be checked before
// anything else; only a permitted call's arguments are converted. Texts are read whole: a NUL or
// a lone surrogate refuses the message instead of cutting it.
//
// Needs nothing but JavaScriptCore: a message is a value of some JSCContext, whoever made it.
#pragma once

#include <jsc/jsc.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "webshell/page_process/hand_bytes.hpp"
#include "webshell/shell.hpp"

namespace webshell {

// Deeper than any call the page makes, shallow enough for the stack; a cyclic value ends here.
inline constexpr int kMaxMessageDepth = 64;
// Enough for a 5K screenshot as a data URL and for any call the page makes; a message beyond
// either limit is refused before it is expanded further.
inline constexpr std::size_t kMaxMessageNodes = 100'000;
inline constexpr std::size_t kMaxMessageBytes = kMaxPageBytes;

class PageMessage {
 public:
  // The message stays the caller's and must outlive this reader.
  explicit PageMessage(JSCValue* message);
  ~PageMessage();
  PageMessage(const PageMessage&) = delete;
  PageMessage& operator=(const PageMessage&) = delete;

  // The text "cmd"; nothing when the message is not an object with a text "cmd" or that text
  // cannot be read exactly (fault() then says why).
  std::optional<std::string> command();
  // True when the message's member key is the boolean true. Only once command() has given a
  // name: the message is then an object.
  bool says(const char* key) const;
  // "args" as a JSON object (an empty one when absent or null), as the JSON text of it would
  // read; nothing when the message is refused (fault() then says why).
  std::optional<Json> arguments();
  // The text the call is refused with, once a read has answered nothing.
  const std::string& fault() const;

  struct Budget;

 private:
  JSCValue* message_;
  std::unique_ptr<Budget> budget_;
};

}  // namespace webshell
