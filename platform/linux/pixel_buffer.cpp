// Pixel blocks that live in a memory file: filled once by the capture, then either read in place
// or handed whole to the page's process without another copy.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <optional>

#include "platform/display_capture.hpp"
#include "platform/memory_hints.hpp"

namespace lumarello::platform {

PixelBuffer PixelBuffer::in_memory_file(std::uint8_t* data, std::size_t size, int fd) {
  const auto release = [](std::uint8_t* block, std::size_t length, void* context) {
    ::munmap(block, length);
    ::close(static_cast<int>(reinterpret_cast<std::intptr_t>(context)));
  };
  PixelBuffer buffer(data, size, release, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
  buffer.file_ = fd;
  return buffer;
}

// A memory file, so that the page can be handed the pixels without another copy, its pages taken
// in one go instead of one fault at a time; else anonymous memory, backed by large pages where
// the system has them.
std::optional<PixelBuffer> PixelBuffer::allocate(std::size_t size) {
  const int fd = ::memfd_create("lumarello-capture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd >= 0) {
    void* mapped = ::ftruncate(fd, static_cast<off_t>(size)) == 0
                       ? ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0)
                       : MAP_FAILED;
    if (mapped != MAP_FAILED) return in_memory_file(static_cast<std::uint8_t*>(mapped), size, fd);
    ::close(fd);
  }
  void* block = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return std::nullopt;
  prefer_large_pages(block, size);
  const auto release = [](std::uint8_t* data, std::size_t length, void*) { ::munmap(data, length); };
  return PixelBuffer(static_cast<std::uint8_t*>(block), size, release, nullptr);
}

int PixelBuffer::take_file() {
  if (file_ < 0) return -1;
  ::munmap(data_, size_);
  const int fd = file_;
  data_ = nullptr;
  size_ = 0;
  release_ = nullptr;
  context_ = nullptr;
  file_ = -1;
  return fd;
}

}  // namespace lumarello::platform
