// The running process and child programs.
#pragma once

#include <string>
#include <vector>

#include "webshell/result.hpp"

namespace lumarello::platform {

// Keeps the process's arguments (program path first) for process_arguments().
void set_process_arguments(int argc, char** argv);
std::vector<std::string> process_arguments();

// The full path of the running program file; invalid UTF-8 in it comes back as U+FFFD.
webshell::Result<std::string> current_executable_path();

struct ChildProcess {
  std::string program;
  std::vector<std::string> arguments;
};

ChildProcess new_child_process(std::string program);
void add_child_argument(ChildProcess& child, std::string argument);

// Runs the program with inherited standard streams and waits for it without a time limit.
// Result: its exit status, or a start error with the system's text.
webshell::Result<int> run_child_and_wait(const ChildProcess& child);

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string to_valid_utf8(const std::string& bytes);

}  // namespace lumarello::platform
