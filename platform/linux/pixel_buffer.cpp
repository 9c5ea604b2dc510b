// Pixel blocks that live in a memory file: filled once by the capture, then either read in place
// or handed whole to the page's process without another copy.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#include "platform/display_capture.hpp"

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
