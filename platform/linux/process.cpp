/*
 * Keeps the program's arguments, turns byte strings into valid UTF-8, finds the running
 * executable's path and runs child programs to their end. run_child_and_wait hands the registry
 * tool's name to run_registry_tool in this process instead of starting anything. Every other
 * program is spawned with the current environment and waited for.
 */
#include "platform/process.hpp"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "platform/registry_tool.hpp"
#include "platform/system_error.hpp"

extern char** environ;

namespace lumarello::platform {

namespace {
std::vector<std::string>& stored_arguments() {
  static std::vector<std::string> args;
  return args;
}
}  // namespace

void set_process_arguments(int argc, char** argv) {
  auto& args = stored_arguments();
  args.clear();
  // A null entry is stored as an empty string, so positions are kept.
  for (int i = 0; i < argc; ++i) args.emplace_back(argv[i] ? argv[i] : "");
}

std::vector<std::string> process_arguments() { return stored_arguments(); }

std::string to_valid_utf8(const std::string& bytes) {
  std::string out;
  out.reserve(bytes.size());
  const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    std::size_t len = 0;
    unsigned int cp = 0;
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07;
    }
    // An invalid lead byte (len 0) or a sequence cut off by the end of the input fails here.
    bool ok = len > 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF fail here; two-byte overlong forms never
    // get this far, since leads C0 and C1 are refused above.
    if (ok &&
        ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))))
      ok = false;
    if (ok) {
      out.append(bytes, i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // Skip the lead byte and any continuation bytes that belonged to it.
      ++i;
      // For E0 80 80 (value 0, below 0x800) the lead and both continuation bytes go, leaving one
      // U+FFFD; a bad lead byte skips only itself.
      while (len > 1 && i < n && (s[i] & 0xC0) == 0x80) {
        ++i;
        --len;
      }
    }
  }
  return out;
}

webshell::Result<std::string> current_executable_path() {
  std::vector<char> buffer(PATH_MAX);
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return webshell::Error{system_error_text(errno)};
    // readlink writes no terminating null and fills the whole buffer when the path may be cut
    // short, so only a shorter answer is final; otherwise the buffer doubles and it tries again.
    if (static_cast<std::size_t>(n) < buffer.size())
      return to_valid_utf8(std::string(buffer.data(), static_cast<std::size_t>(n)));
    buffer.resize(buffer.size() * 2);
  }
}

ChildProcess new_child_process(std::string program) { return ChildProcess{std::move(program), {}}; }

void add_child_argument(ChildProcess& child, std::string argument) { child.arguments.push_back(std::move(argument)); }

webshell::Result<int> run_child_and_wait(const ChildProcess& child) {
  if (child.program == kRegistryToolName) return run_registry_tool(child.arguments);
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(child.program.c_str()));
  for (const auto& a : child.arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH and returns its error number instead of setting errno.
  int rc = posix_spawnp(&pid, child.program.c_str(), nullptr, nullptr, argv.data(), environ);
  if (rc != 0) return webshell::Error{system_error_text(rc)};
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return webshell::Error{system_error_text(errno)};
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // A child ended by a signal reports 128 plus the signal number, as shells do: 137 for signal 9.
  return 128 + WTERMSIG(status);
}

}  // namespace lumarello::platform
