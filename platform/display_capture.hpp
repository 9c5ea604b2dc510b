// The screen-capture facility: which displays there are, and a copy of one display's pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "webshell/result.hpp"

namespace lumarello::platform {

// One display as the system lists it.
struct DisplayRecord {
  std::uint32_t id = 0;  // the display's identity for capture_display
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t width = 0;  // in the desktop's coordinates
  std::uint32_t height = 0;
  float scale_factor = 1.0f;  // physical width / desktop width
  bool is_primary = false;    // reported, never used to pick a display
};

// A block of pixel memory that the capture hands over without copying it; how it is
// freed depends on where the system put it (shared memory, the window system's buffer).
class PixelBuffer {
 public:
  using Release = void (*)(std::uint8_t* data, std::size_t size, void* context);

  PixelBuffer() = default;
  PixelBuffer(std::uint8_t* data, std::size_t size, Release release, void* context)
      : data_(data), size_(size), release_(release), context_(context) {}
  // Pixels mapped from a memory file (shared, writable), which can later be handed on whole.
  static PixelBuffer in_memory_file(std::uint8_t* data, std::size_t size, int fd);
  // A block of `size` bytes that a whole screen's picture is about to be written into; nothing
  // when the system has no memory for it.
  static std::optional<PixelBuffer> allocate(std::size_t size);
  PixelBuffer(PixelBuffer&& other) noexcept { swap(other); }
  PixelBuffer& operator=(PixelBuffer&& other) noexcept {
    PixelBuffer(std::move(other)).swap(*this);
    return *this;
  }
  PixelBuffer(const PixelBuffer&) = delete;
  PixelBuffer& operator=(const PixelBuffer&) = delete;
  ~PixelBuffer() {
    if (data_ != nullptr && release_ != nullptr) release_(data_, size_, context_);
  }

  std::uint8_t* data() { return data_; }
  const std::uint8_t* data() const { return data_; }
  std::size_t size() const { return size_; }

  // The memory file behind the pixels, with the mapping ended, so that it can be sealed and
  // handed to another process without copying; -1 when they live in no file. The buffer is empty
  // afterwards and the caller owns the file.
  int take_file();

 private:
  void swap(PixelBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(release_, other.release_);
    std::swap(context_, other.context_);
    std::swap(file_, other.file_);
  }

  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  Release release_ = nullptr;
  void* context_ = nullptr;
  int file_ = -1;
};

// One captured display: width x height pixels of 4 bytes in the order R, G, B, A,
// rows from the top down, no padding between rows.
struct CapturedImage {
  std::uint32_t width = 0;  // physical pixels
  std::uint32_t height = 0;
  PixelBuffer pixels;
};

// Every active display, in the order the system enumerates them. The list may be empty.
webshell::Result<std::vector<DisplayRecord>> list_displays();

// The whole display from its own top-left corner at its physical size
// (width and height times the scale factor, cut to whole pixels).
webshell::Result<CapturedImage> capture_display(const DisplayRecord& display);

// Why the first display could not be captured: the step that failed and the facility's text.
struct CaptureFailure {
  enum class Step { ListDisplays, NoDisplays, CaptureDisplay };
  Step step;
  std::string text;
};
using FirstDisplayCapture = std::variant<CapturedImage, CaptureFailure>;

// The first display the system lists, captured at once: list_displays, then capture_display.
FirstDisplayCapture capture_listed_first_display();

// The first display, in whatever way the session allows: at once, before this returns, where
// the program may read the screen itself (X11); where only the desktop may (Wayland), its
// screenshot portal is asked and `done` runs when it answers or after 10 s without an answer.
// `done` runs once, on the main thread.
void capture_first_display(std::function<void(FirstDisplayCapture)> done);

}  // namespace lumarello::platform
