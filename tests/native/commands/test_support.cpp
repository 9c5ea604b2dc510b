/*
 * Implements the test helpers: scoped temporary folders and environment variables, file reading
 * and writing, and running work in a forked child, optionally after giving up root. It also
 * provides a strict PNG decoder and a private Xvfb server. decode_png first lets libpng decode the
 * pixels, then walks the chunks itself and inflates the joined IDAT data with zlib, both to check
 * that it is exactly one stream and to read each row's filter byte. XvfbServer's constructor tries
 * displays until one starts and sets DISPLAY through a ScopedEnv it owns; its destructor restores
 * DISPLAY before stopping the server.
 */
#include "test_support.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// The current environment, passed to posix_spawnp so that programs see the DISPLAY set by
// XvfbServer.
extern char** environ;

namespace lumarello::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "lumarello-commands-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place with a unique name and creates the folder with owner-only
  // rights.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code error;
  // Gives the owner full rights on the folder itself first, in case a test took them away. Both
  // calls report problems into error rather than throwing.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path_, error);
}

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Remembers the old value, if any, so the destructor can put it back or remove the variable
  // again.
  if (const char* old = std::getenv(name_.c_str())) saved_ = old;
  if (value) {
    ::setenv(name_.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

ScopedEnv::~ScopedEnv() {
  if (saved_) {
    ::setenv(name_.c_str(), saved_->c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // Copies the whole file through its buffer; binary mode keeps the bytes unchanged.
  out << in.rdbuf();
  return out.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::vector<std::string> folder_entries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  // Sorted, because directory iteration order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

std::string run_in_child(const std::function<std::string()>& work) {
  int pipe_fds[2];
  // The child writes its result into the pipe, and the parent reads it.
  if (::pipe(pipe_fds) != 0) return "pipe failed";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // Runs in the forked copy. The _exit below ends the copy without running exit handlers.
    const std::string result = work();
    const char* next = result.data();
    std::size_t left = result.size();
    // write may take only part of the data, so the rest is retried until everything is sent or a
    // write fails.
    while (left > 0) {
      const ssize_t written = ::write(pipe_fds[1], next, left);
      if (written <= 0) break;
      next += written;
      left -= static_cast<std::size_t>(written);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  // The parent closed its copy of the write end, so read returns 0 once the child exits. The
  // result is whatever arrived, and is empty if the child wrote nothing.
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<std::size_t>(got));
  ::close(pipe_fds[0]);
  // The child is reaped; its exit status is not used.
  int status = 0;
  ::waitpid(child, &status, 0);
  return result;
}

std::string run_unprivileged(const std::function<std::string()>& work) {
  return run_in_child([&] {
    // Only when running as root: supplementary groups are dropped, then the group and finally the
    // user are set to 65534. The user comes last because afterwards the process could no longer
    // change its group. Any failure returns this text instead of running work.
    if (::getuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) {
      return std::string("could not drop root");
    }
    return work();
  });
}

namespace {

// Reads a big-endian 32-bit value, the byte order of PNG chunk lengths.
std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Tracks where libpng reads next in the in-memory file.
struct ReadCursor {
  const ByteVector* data;
  std::size_t at;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
  auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // png_error does not return; it jumps back to the setjmp in decode_with_libpng.
  if (cursor->at + length > cursor->data->size()) png_error(png, "read past the end");
  std::memcpy(out, cursor->data->data() + cursor->at, length);
  cursor->at += length;
}

bool decode_with_libpng(const ByteVector& data, DecodedPng& decoded) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  ReadCursor cursor{&data, 0};
  std::vector<png_bytep> rows;
  // Every libpng error lands here, including reads past the end; the structs are freed and the
  // decode fails.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, read_from_memory);
  png_read_info(png, info);
  decoded.width = png_get_image_width(png, info);
  decoded.height = png_get_image_height(png, info);
  decoded.bit_depth = png_get_bit_depth(png, info);
  decoded.colour_type = png_get_color_type(png, info);
  decoded.interlace = png_get_interlace_type(png, info);
  // For 8-bit RGBA this is width * 4. The row pointers point into decoded.rgba, so libpng writes
  // the pixels straight there.
  const std::size_t row_bytes = png_get_rowbytes(png, info);
  decoded.rgba.assign(row_bytes * decoded.height, 0);
  rows.resize(decoded.height);
  for (std::uint32_t y = 0; y < decoded.height; ++y) rows[y] = decoded.rgba.data() + y * row_bytes;
  png_read_image(png, rows.data());
  // Reads the chunks after the image data up to IEND, so errors there still fail the decode.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

std::optional<DecodedPng> decode_png(const ByteVector& png) {
  DecodedPng decoded;
  if (!decode_with_libpng(png, decoded)) {
    ADD_FAILURE() << "libpng refused the data";
    return std::nullopt;
  }
  // The chunk list, and the image data gathered from every IDAT chunk.
  ByteVector compressed;
  // Chunks start after the 8-byte signature. Each is a 4-byte length, a 4-byte type, the data and
  // a 4-byte CRC, hence 12 + length bytes per chunk.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(png.data() + at);
    decoded.chunks.emplace_back(reinterpret_cast<const char*>(png.data() + at + 4), 4);
    if (decoded.chunks.back() == "IDAT") {
      compressed.insert(compressed.end(), png.begin() + static_cast<std::ptrdiff_t>(at + 8),
                        png.begin() + static_cast<std::ptrdiff_t>(at + 8 + length));
    }
    at += 12 + length;
  }
  // Exactly one zlib stream: it ends, with its check value, where the image data ends.
  const std::size_t row_bytes = std::size_t{decoded.width} * 4 + 1;
  // One spare byte: a stream holding more than the rows would fill it, so total_out must stop one
  // byte short.
  ByteVector raw(row_bytes * decoded.height + 1);
  z_stream stream{};
  inflateInit(&stream);
  stream.next_in = compressed.data();
  stream.avail_in = static_cast<uInt>(compressed.size());
  stream.next_out = raw.data();
  stream.avail_out = static_cast<uInt>(raw.size());
  const int status = inflate(&stream, Z_FINISH);
  // Whole means the stream ended, used every IDAT byte and produced exactly the rows. Two joined
  // streams, trailing data or a short stream all fail this.
  const bool whole = status == Z_STREAM_END && stream.total_in == compressed.size() &&
                     stream.total_out == raw.size() - 1;
  inflateEnd(&stream);
  if (!whole) {
    ADD_FAILURE() << "the image data is not one whole zlib stream of the rows (inflate status " << status << ", "
                  << stream.total_in << " of " << compressed.size() << " bytes read)";
    return std::nullopt;
  }
  // The filter byte opens each row.
  for (std::uint32_t y = 0; y < decoded.height; ++y) decoded.row_filters.push_back(raw[y * row_bytes]);
  return decoded;
}

int run_program(const std::vector<std::string>& argv) {
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  // The program's complaints are not the test's output.
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  // Opens /dev/null as the child's stdout and stderr.
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp looks arguments[0] up on PATH.
  const int spawned = ::posix_spawnp(&pid, arguments[0], &quiet, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&quiet);
  if (spawned != 0) return -1;
  int status = 0;
  // A program ended by a signal counts as one that could not run.
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

XvfbServer::XvfbServer(std::uint32_t width, std::uint32_t height, std::vector<std::string> extra_arguments, int depth)
    : width_(width), height_(height), depth_(depth) {
  // Other tests may hold all four displays for a moment; keep trying for a while.
  for (int attempt = 0; attempt < 120 && pid_ < 0; ++attempt) {
    // Tries displays :55 to :58 in turn. The first four tries are immediate and later ones wait
    // half a second each, about a minute in all.
    if (attempt >= 4) ::usleep(500000);
    start_on(55 + attempt % 4, extra_arguments);
  }
  // DISPLAY is set only when a server started, and it is restored when display_env_ is reset.
  if (pid_ > 0) display_env_.emplace("DISPLAY", display_);
}

void XvfbServer::start_on(int number, const std::vector<std::string>& extra_arguments) {
  int ready[2];
  // O_CLOEXEC keeps both ends out of the server; the child clears it on the write end alone.
  if (::pipe2(ready, O_CLOEXEC) != 0) return;
  const std::string display = ":" + std::to_string(number);
  // -displayfd makes Xvfb write its display number to that descriptor once it accepts clients. The
  // screen spec is width x height x depth.
  std::vector<std::string> argv = {
      "Xvfb",
      display,
      "-screen",
      "0",
      std::to_string(width_) + "x" + std::to_string(height_) + "x" + std::to_string(depth_),
      "-nolisten",
      "tcp",
      "-noreset",
      "-displayfd",
      std::to_string(ready[1])};
  argv.insert(argv.end(), extra_arguments.begin(), extra_arguments.end());
  const pid_t child = ::fork();
  if (child == 0) {
    ::fcntl(ready[1], F_SETFD, 0);  // the one descriptor the server inherits
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::dup2(quiet, 2);
    std::vector<char*> arguments;
    // execvp needs mutable char*, so argv's strings are used in place.
    for (std::string& argument : argv) arguments.push_back(argument.data());
    arguments.push_back(nullptr);
    ::execvp("Xvfb", arguments.data());
    ::_exit(127);
  }
  ::close(ready[1]);
  // The server writes its display number once it accepts clients; it exits at once when the
  // display is taken.
  std::string answer;
  // Each wait lasts up to 20 seconds. Because the parent closed its write end, a server that exits
  // makes read return 0 and the loop stops early.
  pollfd waiting{ready[0], POLLIN, 0};
  while (::poll(&waiting, 1, 20000) > 0) {
    char buffer[16];
    const ssize_t got = ::read(ready[0], buffer, sizeof buffer);
    if (got <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(got));
    if (answer.find('\n') != std::string::npos) break;
  }
  ::close(ready[0]);
  // Only a full line counts as started. Otherwise the child is stopped and reaped and pid_ stays
  // -1, so the constructor tries again.
  if (answer.find('\n') != std::string::npos) {
    pid_ = child;
    display_ = display;
  } else {
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
  }
}

XvfbServer::~XvfbServer() {
  // DISPLAY goes back to its old value before the server stops.
  display_env_.reset();
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

int XvfbServer::xrandr(const std::vector<std::string>& arguments) const {
  // -display points xrandr at this server regardless of DISPLAY.
  std::vector<std::string> argv = {"xrandr", "-display", display_};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv);
}

void XvfbServer::paint_root(const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour) const {
  Display* display = XOpenDisplay(display_.c_str());
  ASSERT_NE(display, nullptr);
  const int screen = DefaultScreen(display);
  Visual* visual = DefaultVisual(display, screen);
  // Colours are written directly as 0xRRGGBB pixel values, so only a visual with these masks shows
  // them as given.
  ASSERT_EQ(visual->red_mask, 0xFF0000ul);
  ASSERT_EQ(visual->green_mask, 0xFF00ul);
  ASSERT_EQ(visual->blue_mask, 0xFFul);
  // From here on the image owns this buffer, and XDestroyImage frees it.
  auto* data = static_cast<char*>(std::malloc(std::size_t{width_} * height_ * 4));
  // A bitmap pad of 32 and a bytes-per-line of 0 let Xlib compute the row length, four bytes per
  // pixel here.
  XImage* image = XCreateImage(display, visual, static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0, data,
                               width_, height_, 32, 0);
  for (std::uint32_t y = 0; y < height_; ++y) {
    for (std::uint32_t x = 0; x < width_; ++x) XPutPixel(image, static_cast<int>(x), static_cast<int>(y), colour(x, y));
  }
  XPutImage(display, DefaultRootWindow(display), DefaultGC(display, screen), image, 0, 0, 0, 0, width_, height_);
  // Waits until the server holds the picture, so a capture that follows sees it.
  XSync(display, False);
  XDestroyImage(image);
  XCloseDisplay(display);
}

}  // namespace lumarello::test
