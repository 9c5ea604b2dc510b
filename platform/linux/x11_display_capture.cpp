// Displays on X11: the RandR monitors of the default screen in the order the server lists
// them, pixels copied from the root window (through shared memory when the server offers it).
// The server itself lists a monitor marked primary first; that order is taken as it is.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrandr.h>

#include "platform/display_capture.hpp"

namespace lumarello::platform {

namespace {

using webshell::Error;
using webshell::Result;

// Xlib reports protocol errors through one process-wide handler whose default ends the
// process. While a connection of ours is trapped, its errors are recorded instead; errors of
// other connections still go to the handler that was installed before.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : display_(display) {
    trapped_ = display;
    first_error_ = 0;
    previous_ = XSetErrorHandler(&ErrorTrap::handle);
  }
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;
  ~ErrorTrap() {
    XSync(display_, False);
    XSetErrorHandler(previous_);
    trapped_ = nullptr;
  }
  // Waits for the server to answer everything sent so far; the error text, if any came.
  std::optional<std::string> take_error() {
    XSync(display_, False);
    if (first_error_ == 0) return std::nullopt;
    char text[256] = {};
    XGetErrorText(display_, first_error_, text, sizeof text);
    first_error_ = 0;
    return std::string(text);
  }

 private:
  static int handle(Display* display, XErrorEvent* event) {
    if (display == trapped_) {
      if (first_error_ == 0) first_error_ = event->error_code;
      return 0;
    }
    return previous_ != nullptr ? previous_(display, event) : 0;
  }

  Display* display_;
  static inline Display* trapped_ = nullptr;
  static inline int first_error_ = 0;
  static inline XErrorHandler previous_ = nullptr;
};

class Connection {
 public:
  static Result<Connection> open() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
      const char* name = std::getenv("DISPLAY");
      if (name == nullptr || *name == '\0') return Error{"Can't open the X display: DISPLAY is not set"};
      return Error{std::string("Can't open the X display ") + name};
    }
    return Connection(display);
  }
  Connection(Connection&& other) noexcept : display_(std::exchange(other.display_, nullptr)) {}
  Connection& operator=(Connection&&) = delete;
  Connection(const Connection&) = delete;
  ~Connection() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* get() const { return display_; }

 private:
  explicit Connection(Display* display) : display_(display) {}
  Display* display_;
};

bool has_monitors(Display* display) {
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  return XRRQueryExtension(display, &event_base, &error_base) != 0 && XRRQueryVersion(display, &major, &minor) != 0 &&
         (major > 1 || (major == 1 && minor >= 5));
}

std::uint32_t clamp_size(int size) { return size > 0 ? static_cast<std::uint32_t>(size) : 0; }

// The active monitors; a server without RandR monitors has the whole screen as its one display.
Result<std::vector<DisplayRecord>> query_displays(Display* display) {
  const Window root = DefaultRootWindow(display);
  std::vector<DisplayRecord> displays;
  if (!has_monitors(display)) {
    const int screen = DefaultScreen(display);
    displays.push_back(
        {0, 0, 0, clamp_size(DisplayWidth(display, screen)), clamp_size(DisplayHeight(display, screen)), 1.0f, true});
    return displays;
  }
  ErrorTrap trap(display);
  int count = 0;
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  if (auto error = trap.take_error()) {
    if (monitors != nullptr) XRRFreeMonitors(monitors);
    return Error{*error};
  }
  if (monitors == nullptr) {
    if (count < 0) return Error{"The X server did not list its monitors"};
    return displays;
  }
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& monitor = monitors[i];
    // The name atom identifies a monitor for as long as the server runs.
    displays.push_back({static_cast<std::uint32_t>(monitor.name), monitor.x, monitor.y, clamp_size(monitor.width),
                        clamp_size(monitor.height),
                        // X11 monitors are laid out in physical pixels.
                        1.0f, monitor.primary != 0});
  }
  XRRFreeMonitors(monitors);
  return displays;
}

// Where the 8-bit channels sit in a 32-bit pixel, as shifts.
struct ChannelShifts {
  int red;
  int green;
  int blue;
};

std::optional<int> byte_shift(unsigned long mask) {
  for (int shift = 0; shift <= 24; shift += 8) {
    if (mask == (0xFFul << shift)) return shift;
  }
  return std::nullopt;
}

// One channel of a true-colour pixel of any depth: its place and width.
struct ChannelField {
  int shift;
  std::uint32_t max;  // the largest value of the field, 2^bits - 1
};

std::optional<ChannelField> channel_field(unsigned long mask) {
  if (mask == 0 || mask > 0xFFFFFFFFul) return std::nullopt;
  const int shift = std::countr_zero(mask);
  const unsigned long field = mask >> shift;
  // One run of set bits, at most 16 of them.
  if ((field & (field + 1)) != 0 || field > 0xFFFFul) return std::nullopt;
  return ChannelField{shift, static_cast<std::uint32_t>(field)};
}

// How the server's pixels are laid out. The common one, 32 bits with 8-bit channels, is
// copied byte by byte; any other true-colour layout (depth 16, depth 30, packed 24 bits) goes
// through the general conversion to 8-bit channels.
struct PixelLayout {
  int bytes_per_pixel;
  bool swap_bytes;                      // 32-bit pixels in the other byte order than the machine's
  std::optional<ChannelShifts> shifts;  // set for 32 bits with 8-bit channels
  ChannelField red{}, green{}, blue{};
  bool msb_first = false;  // the server's byte order, for the general conversion
};

std::optional<PixelLayout> layout_of(const XImage& image) {
  const bool host_lsb_first = std::endian::native == std::endian::little;
  if (image.bits_per_pixel == 32) {
    const auto red = byte_shift(image.red_mask);
    const auto green = byte_shift(image.green_mask);
    const auto blue = byte_shift(image.blue_mask);
    if (red && green && blue) {
      return PixelLayout{4, (image.byte_order == LSBFirst) != host_lsb_first, ChannelShifts{*red, *green, *blue}};
    }
  }
  if (image.bits_per_pixel != 16 && image.bits_per_pixel != 24 && image.bits_per_pixel != 32) return std::nullopt;
  const auto red = channel_field(image.red_mask);
  const auto green = channel_field(image.green_mask);
  const auto blue = channel_field(image.blue_mask);
  if (!red || !green || !blue) return std::nullopt;
  PixelLayout layout{image.bits_per_pixel / 8, false, std::nullopt, *red, *green, *blue};
  layout.msb_first = image.byte_order == MSBFirst;
  return layout;
}

// Copies server pixels as R, G, B, A bytes. The server's fourth byte is padding, not opacity,
// so every pixel is made opaque.
template <bool kSwapBytes, bool kUsualShifts>
void convert_pixels(const std::uint8_t* from, std::uint8_t* to, std::size_t count, ChannelShifts shifts) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t value;
    std::memcpy(&value, from + i * 4, 4);
    if constexpr (kSwapBytes) value = __builtin_bswap32(value);
    const int red_shift = kUsualShifts ? 16 : shifts.red;
    const int green_shift = kUsualShifts ? 8 : shifts.green;
    const int blue_shift = kUsualShifts ? 0 : shifts.blue;
    to[i * 4 + 0] = static_cast<std::uint8_t>(value >> red_shift);
    to[i * 4 + 1] = static_cast<std::uint8_t>(value >> green_shift);
    to[i * 4 + 2] = static_cast<std::uint8_t>(value >> blue_shift);
    to[i * 4 + 3] = 0xFF;
  }
}

// A field's value scaled to 0..255, rounded: full intensity stays full and none stays none.
std::uint8_t to_8_bits(std::uint32_t pixel, const ChannelField& field) {
  const std::uint32_t value = (pixel >> field.shift) & field.max;
  return static_cast<std::uint8_t>((value * 255 + field.max / 2) / field.max);
}

void convert_general_pixels(const std::uint8_t* from, std::uint8_t* to, std::size_t count, const PixelLayout& layout) {
  const int size = layout.bytes_per_pixel;
  for (std::size_t i = 0; i < count; ++i, from += size) {
    std::uint32_t pixel = 0;
    for (int b = 0; b < size; ++b) {
      const int byte = layout.msb_first ? b : size - 1 - b;
      pixel = (pixel << 8) | from[byte];
    }
    to[i * 4 + 0] = to_8_bits(pixel, layout.red);
    to[i * 4 + 1] = to_8_bits(pixel, layout.green);
    to[i * 4 + 2] = to_8_bits(pixel, layout.blue);
    to[i * 4 + 3] = 0xFF;
  }
}

void convert_rows(const XImage& band, const PixelLayout& layout, std::uint32_t width, std::uint32_t rows,
                  std::uint8_t* to) {
  const auto* from = reinterpret_cast<const std::uint8_t*>(band.data);
  const auto stride = static_cast<std::size_t>(band.bytes_per_line);
  const bool usual = layout.shifts && layout.shifts->red == 16 && layout.shifts->green == 8 && layout.shifts->blue == 0;
  for (std::uint32_t row = 0; row < rows; ++row, from += stride, to += std::size_t{width} * 4) {
    if (!layout.shifts) {
      convert_general_pixels(from, to, width, layout);
    } else if (layout.swap_bytes) {
      convert_pixels<true, false>(from, to, width, *layout.shifts);
    } else if (usual) {
      convert_pixels<false, true>(from, to, width, *layout.shifts);
    } else {
      convert_pixels<false, false>(from, to, width, *layout.shifts);
    }
  }
}

struct Region {
  int x;
  int y;
  std::uint32_t width;
  std::uint32_t height;
};

// The picture is copied in bands of about this many bytes through one small buffer: every
// page that a process touches for the first time costs a fault, so a buffer filled again and
// again is much cheaper than one as large as the screen, on the server's side and on ours.
constexpr std::size_t kBandBytes = std::size_t{1} << 20;

std::uint32_t band_rows(const Region& region) {
  const std::size_t rows = kBandBytes / (std::size_t{region.width} * 4);
  return static_cast<std::uint32_t>(std::clamp<std::size_t>(rows, 1, region.height));
}

// Copies the region band by band: `fetch(first_row, rows)` yields the band's image or an error
// text; the bands are converted into one R, G, B, A block.
template <typename Fetch>
Result<CapturedImage> copy_in_bands(const Region& region, Fetch&& fetch) {
  const std::size_t row_bytes = std::size_t{region.width} * 4;
  auto pixels = PixelBuffer::allocate(row_bytes * region.height);
  if (!pixels) return Error{"Get RGBA data failed"};
  const std::uint32_t rows_per_band = band_rows(region);
  for (std::uint32_t first = 0; first < region.height; first += rows_per_band) {
    const std::uint32_t rows = std::min(rows_per_band, region.height - first);
    Result<const XImage*> band = fetch(first, rows);
    if (!band) return Error{band.error()};
    const auto layout = layout_of(*band.value());
    if (!layout || static_cast<std::size_t>(band.value()->bytes_per_line) <
                       std::size_t{region.width} * static_cast<std::size_t>(layout->bytes_per_pixel)) {
      return Error{"Get RGBA data failed"};
    }
    convert_rows(*band.value(), *layout, region.width, rows, pixels->data() + first * row_bytes);
  }
  return CapturedImage{region.width, region.height, std::move(*pixels)};
}

// A shared-memory band: the server writes the pixels straight into our memory instead of
// sending them through the socket.
class SharedBand {
 public:
  // None when the server or the system does not allow it (a remote server, no segment).
  static std::unique_ptr<SharedBand> create(Display* display, std::uint32_t width, std::uint32_t rows) {
    // Asked plainly first: the extension's own query complains on standard error when it is missing.
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    if (XQueryExtension(display, "MIT-SHM", &opcode, &event_base, &error_base) == 0) return nullptr;
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    if (XShmQueryVersion(display, &major, &minor, &pixmaps) == 0) return nullptr;

    const int screen = DefaultScreen(display);
    auto band = std::unique_ptr<SharedBand>(new SharedBand(display));
    band->image_ = XShmCreateImage(display, DefaultVisual(display, screen),
                                   static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, nullptr,
                                   &band->segment_, width, rows);
    if (band->image_ == nullptr) return nullptr;
    const auto size = static_cast<std::size_t>(band->image_->bytes_per_line) * rows;
    band->segment_.shmid = ::shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (band->segment_.shmid < 0) return nullptr;
    void* address = ::shmat(band->segment_.shmid, nullptr, 0);
    // Marked for removal at once: the segment then goes away with its last user, whatever happens.
    ::shmctl(band->segment_.shmid, IPC_RMID, nullptr);
    if (address == reinterpret_cast<void*>(-1)) return nullptr;
    band->segment_.shmaddr = static_cast<char*>(address);
    band->segment_.readOnly = False;
    band->image_->data = band->segment_.shmaddr;

    ErrorTrap trap(display);
    XShmAttach(display, &band->segment_);
    if (trap.take_error()) return nullptr;
    band->attached_ = true;
    return band;
  }

  SharedBand(const SharedBand&) = delete;
  SharedBand& operator=(const SharedBand&) = delete;
  ~SharedBand() {
    if (attached_) {
      ErrorTrap trap(display_);
      XShmDetach(display_, &segment_);
    }
    if (segment_.shmaddr != nullptr) ::shmdt(segment_.shmaddr);
    if (image_ != nullptr) {
      image_->data = nullptr;  // the segment is not Xlib's to free
      XDestroyImage(image_);
    }
  }

  Result<const XImage*> fetch(const Region& region, std::uint32_t first_row, std::uint32_t rows) {
    image_->height = static_cast<int>(rows);  // the last band may be shorter
    ErrorTrap trap(display_);
    XShmGetImage(display_, DefaultRootWindow(display_), image_, region.x, region.y + static_cast<int>(first_row),
                 AllPlanes);
    if (auto error = trap.take_error()) return Error{*error};
    return static_cast<const XImage*>(image_);
  }

 private:
  explicit SharedBand(Display* display) : display_(display) {}

  Display* display_;
  XShmSegmentInfo segment_{};
  XImage* image_ = nullptr;
  bool attached_ = false;
};

// A band through the socket, for servers that share no memory with us.
class PlainBand {
 public:
  explicit PlainBand(Display* display) : display_(display) {}
  PlainBand(const PlainBand&) = delete;
  PlainBand& operator=(const PlainBand&) = delete;
  ~PlainBand() { drop(); }

  Result<const XImage*> fetch(const Region& region, std::uint32_t first_row, std::uint32_t rows) {
    drop();
    ErrorTrap trap(display_);
    image_ = XGetImage(display_, DefaultRootWindow(display_), region.x, region.y + static_cast<int>(first_row),
                       region.width, rows, AllPlanes, ZPixmap);
    if (auto error = trap.take_error()) return Error{*error};
    if (image_ == nullptr) return Error{"Get RGBA data failed"};
    return static_cast<const XImage*>(image_);
  }

 private:
  void drop() {
    if (image_ != nullptr) XDestroyImage(image_);
    image_ = nullptr;
  }

  Display* display_;
  XImage* image_ = nullptr;
};

std::uint32_t physical(std::uint32_t size, float scale) {
  return static_cast<std::uint32_t>(static_cast<double>(size) * static_cast<double>(scale));
}

}  // namespace

Result<std::vector<DisplayRecord>> list_displays() {
  auto connection = Connection::open();
  if (!connection) return Error{connection.error()};
  return query_displays(connection.value().get());
}

Result<CapturedImage> capture_display(const DisplayRecord& display) {
  auto connection = Connection::open();
  if (!connection) return Error{connection.error()};
  Display* x_display = connection.value().get();

  // The display as it is now: it may have gone since it was listed.
  auto displays = query_displays(x_display);
  if (!displays) return Error{displays.error()};
  const DisplayRecord* current = nullptr;
  for (const DisplayRecord& candidate : displays.value()) {
    if (candidate.id == display.id) {
      current = &candidate;
      break;
    }
  }
  if (current == nullptr) return Error{"Can't find a display by id " + std::to_string(display.id)};

  const Region region{current->x, current->y, physical(current->width, current->scale_factor),
                      physical(current->height, current->scale_factor)};
  // An empty display has no pixels to copy; the picture encoder refuses it.
  if (region.width == 0 || region.height == 0) return CapturedImage{region.width, region.height, {}};
  if (auto shared = SharedBand::create(x_display, region.width, band_rows(region))) {
    return copy_in_bands(region,
                         [&](std::uint32_t first, std::uint32_t rows) { return shared->fetch(region, first, rows); });
  }
  PlainBand plain(x_display);
  return copy_in_bands(region,
                       [&](std::uint32_t first, std::uint32_t rows) { return plain.fetch(region, first, rows); });
}

}  // namespace lumarello::platform
