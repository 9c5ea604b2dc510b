#include "platform/file_system.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/file_descriptor.hpp"
#include "platform/system_error.hpp"

namespace lumarello::platform {

namespace {

webshell::Error os_error(int error_number) { return webshell::Error{system_error_text(error_number)}; }

// The system takes a path up to its first NUL; a path that holds one would name another,
// shorter path, so it names none.
bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// 0, or the errno of the first write that failed.
int write_all(int fd, std::span<const std::uint8_t> bytes) {
  const std::uint8_t* next = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const std::size_t piece = std::min<std::size_t>(left, std::size_t{1} << 30);
    const ssize_t written = ::write(fd, next, piece);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    next += written;
    left -= static_cast<std::size_t>(written);
  }
  return 0;
}

// What a save answers for a target that is neither a regular file nor a folder (a pipe, a
// device, a socket): such a target is refused, as writing into it could wait forever.
constexpr int kNotARegularFile = EINVAL;

// The plain create-or-truncate write; used where there is no picture to keep safe. Opened
// without waiting, so that a pipe put in the file's place cannot hold the caller.
webshell::Result<void> write_in_place(const std::string& path, std::span<const std::uint8_t> bytes) {
  FileDescriptor file(
      open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
  if (!file.valid()) return os_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return os_error(errno);
  if (!S_ISREG(status.st_mode)) return os_error(kNotARegularFile);
  if (const int error = write_all(file.get(), bytes); error != 0) return os_error(error);
  if (!file.close()) return os_error(errno);
  return {};
}

bool refuses_new_names(int error_number) { return error_number == EACCES || error_number == EPERM; }

std::string folder_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash + 1);
}

// Writes the bytes to a fresh file in the target's folder and renames it over the target.
// `keep_mode` carries the permission bits of the file being replaced, if any.
webshell::Result<void> write_replacing(const std::string& target, std::span<const std::uint8_t> bytes,
                                       std::optional<mode_t> keep_mode) {
  const std::string folder = folder_of(target);
  std::random_device entropy;
  std::string temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    char name[40];
    std::snprintf(name, sizeof name, ".lumarello-%08x%08x.part", entropy(), entropy());
    temporary = folder + name;
    fd = open_retrying(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  // A folder that takes no new files may still hold a file that may be written: then the
  // file is written where it is, as there is no other way to save it.
  if (fd < 0 && keep_mode && refuses_new_names(errno)) return write_in_place(target, bytes);
  if (fd < 0) return os_error(errno);
  FileDescriptor file(fd);

  const auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    return os_error(error);
  };
  if (keep_mode) ::fchmod(file.get(), *keep_mode);
  if (const int error = write_all(file.get(), bytes); error != 0) return fail(error);
  // The data must be on disk before the name points at it, or a crash could leave an empty file.
  if (::fsync(file.get()) != 0) return fail(errno);
  if (!file.close()) return fail(errno);
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    // For example a file of another user in a folder with the sticky bit.
    if (keep_mode && refuses_new_names(error)) return write_in_place(target, bytes);
    return os_error(error);
  }
  return {};
}

}  // namespace

webshell::Result<void> write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  const std::string& target = path.native();
  if (holds_nul(path)) return os_error(EINVAL);
  struct stat status {};
  // No name, or a name ending in a separator: no file can be written there, and the system
  // says why.
  if (target.empty() || target.back() == '/') return write_in_place(target, bytes);
  if (::stat(target.c_str(), &status) != 0) {
    struct stat link {};
    // Missing: a new file. Anything else (a dangling link, a path that cannot be examined)
    // is left to the system's answer for an ordinary write.
    if (errno != ENOENT || ::lstat(target.c_str(), &link) == 0) return write_in_place(target, bytes);
    return write_replacing(target, bytes, std::nullopt);
  }
  // A folder: the system says why no file can be written there.
  if (S_ISDIR(status.st_mode)) return write_in_place(target, bytes);
  if (!S_ISREG(status.st_mode)) return os_error(kNotARegularFile);

  // Replace the file that a link points to, not the link.
  std::string real = target;
  if (char* resolved = ::realpath(target.c_str(), nullptr)) {
    real = resolved;
    ::free(resolved);
  }
  // The replacement must fail where writing into the file itself would (read-only file,
  // read-only file system), with the same text.
  FileDescriptor probe(open_retrying(real.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!probe.valid()) return os_error(errno);
  probe.close();
  return write_replacing(real, bytes, status.st_mode & 07777);
}

webshell::Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  if (holds_nul(path)) return os_error(EINVAL);
  FileDescriptor file(open_retrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (!file.valid()) return os_error(errno);
  struct stat status {};
  if (::fstat(file.get(), &status) != 0) return os_error(errno);

  std::vector<std::uint8_t> bytes(status.st_size > 0 ? static_cast<std::size_t>(status.st_size) : 0);
  std::size_t used = 0;
  std::uint8_t spill[65536];
  for (;;) {
    // Fill the block sized from the metadata first; whatever follows (a file that grew, a
    // file whose size the system does not report) is appended piece by piece.
    const bool in_block = used < bytes.size();
    std::uint8_t* into = in_block ? bytes.data() + used : spill;
    const std::size_t room = in_block ? bytes.size() - used : sizeof spill;
    const ssize_t got = ::read(file.get(), into, room);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    if (in_block) {
      used += static_cast<std::size_t>(got);
    } else {
      bytes.insert(bytes.end(), spill, spill + got);
      used = bytes.size();
    }
  }
  bytes.resize(used);
  return bytes;
}

webshell::Result<FileMetadata> query_file_metadata(const std::filesystem::path& path) {
  if (holds_nul(path)) return os_error(EINVAL);
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return os_error(errno);
  return FileMetadata{S_ISREG(status.st_mode), static_cast<std::uint64_t>(status.st_size)};
}

}  // namespace lumarello::platform
