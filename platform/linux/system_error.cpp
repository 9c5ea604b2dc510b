#include "platform/system_error.hpp"

#include <string.h>

namespace lumarello::platform {

std::string system_error_text(int error_number) {
  // The GNU strerror_r returns a pointer that may or may not be the buffer.
  char buffer[256];
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return std::string(message) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace lumarello::platform
