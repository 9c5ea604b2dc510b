// Sealed memory files: how the program and its page process hand each other large bytes. The
// receiver can rely on a sealed file's size and contents not changing while it reads them.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>

namespace webshell {

inline constexpr int kContentSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

// A new memory file holding the bytes, sealed against any change; -1 with errno set on failure.
inline int sealed_memory_file(const char* name, const void* data, std::size_t size) {
  const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  const auto* at = static_cast<const unsigned char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t wrote = write(fd, at + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      const int saved = wrote < 0 ? errno : EIO;
      close(fd);
      errno = saved;
      return -1;
    }
    done += static_cast<std::size_t>(wrote);
  }
  if (fcntl(fd, F_ADD_SEALS, kContentSeals | F_SEAL_SEAL) != 0) {
    const int saved = errno;
    close(fd);
    errno = saved;
    return -1;
  }
  return fd;
}

// The size of fd when it is a file sealed as sealed_memory_file seals it; nothing otherwise.
inline std::optional<std::size_t> sealed_file_size(int fd) {
  const int seals = fcntl(fd, F_GET_SEALS);
  struct stat info {};
  if (seals < 0 || (seals & kContentSeals) != kContentSeals || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(info.st_size);
}

}  // namespace webshell
