// One whole capture as the page would get it: runs capture_primary_screen on $DISPLAY and
// writes the reply text to standard output (errors to standard error, exit status 1).
#include <cstdio>

#include "commands/screen_capture_command.hpp"

int main() {
  const auto reply = lumarello::commands::capture_primary_screen();
  if (!reply.ok) {
    std::fprintf(stderr, "%s\n", reply.text.c_str());
    return 1;
  }
  return std::fwrite(reply.text.data(), 1, reply.text.size(), stdout) == reply.text.size() ? 0 : 1;
}
