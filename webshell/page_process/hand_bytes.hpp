// What the page process's byte hand-over and the host agree on.
#pragma once

#include <cstddef>

namespace webshell {

// The message the page process sends the view: parameters (command, length), one sealed memory
// file holding the bytes; the answer's parameters are (accepted, id or refusal text).
inline constexpr const char* kHandBytesMessage = "lumarello.hand-bytes";
// Where the program looks for the page-process part, beside its own folder.
inline constexpr const char* kPageProcessFolder = "../lib/lumarello/page-process";

}  // namespace webshell
