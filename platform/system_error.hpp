// The operating system's own description of an error code, as shown to the user.
#pragma once

#include <string>

namespace lumarello::platform {

// The system's message for the code followed by " (os error <code>)",
// for example "No such file or directory (os error 2)".
std::string system_error_text(int error_number);

}  // namespace lumarello::platform
