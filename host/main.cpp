#include "host/host.hpp"
#include "platform/process.hpp"

int main(int argc, char** argv) {
  lumarello::platform::set_process_arguments(argc, argv);
  return lumarello::app_main();
}
