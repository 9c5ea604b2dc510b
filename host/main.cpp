/*
 * Stores argv before app_main, whose setup reads it for the start-hidden flag, then runs the app.
 */
#include "host/host.hpp"
#include "platform/memory_hints.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
  lumarello::platform::set_process_arguments(argc, argv);
  lumarello::platform::prefer_large_pages_in_child_processes();
  return lumarello::app_main();
}
