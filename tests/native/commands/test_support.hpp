// Helpers shared by the command tests: temporary folders, environment, files, PNG reading
// through libpng, and a private X server.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace lumarello::test {

using ByteVector = std::vector<std::uint8_t>;

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Sets (or, with nullopt, removes) an environment variable and restores it afterwards.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> saved_;
};

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::vector<std::string> folder_entries(const std::filesystem::path& folder);

// Runs `work` in a child process and returns what it returned (nothing when the child
// ended before it returned).
std::string run_in_child(const std::function<std::string()>& work);

// Runs `work` in a child process that has given up root, and returns what it returned.
std::string run_unprivileged(const std::function<std::string()>& work);

// A PNG as an independent decoder sees it.
struct DecodedPng {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int bit_depth = 0;
  int colour_type = 0;
  int interlace = 0;
  ByteVector rgba;                  // as stored, R, G, B, A rows top-down
  std::vector<std::string> chunks;  // chunk types in file order
  std::vector<int> row_filters;     // the filter-type byte of every row
};

// Decodes with libpng (pixels) and zlib (chunk list, filter bytes); fails the test and
// returns nullopt when either refuses the data.
std::optional<DecodedPng> decode_png(const ByteVector& png);

// Runs a program and waits for it; its exit status, or -1 when it could not run.
int run_program(const std::vector<std::string>& argv);

// A private Xvfb on one of the displays :55 to :58, made the DISPLAY of this process; ended
// on destruction.
class XvfbServer {
 public:
  // `depth` is the screen's colour depth in bits (16, 24, 30).
  XvfbServer(std::uint32_t width, std::uint32_t height, std::vector<std::string> extra_arguments = {}, int depth = 24);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;
  bool running() const { return pid_ > 0; }
  const std::string& display() const { return display_; }
  // Runs xrandr with these arguments against this server; its exit status.
  int xrandr(const std::vector<std::string>& arguments) const;
  // Draws the picture on the root window: pixel (x, y) gets colour(x, y) as 0xRRGGBB.
  void paint_root(const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour) const;

 private:
  void start_on(int number, const std::vector<std::string>& extra_arguments);

  pid_t pid_ = -1;
  std::string display_;
  std::uint32_t width_;
  std::uint32_t height_;
  int depth_;
  std::optional<ScopedEnv> display_env_;
};

}  // namespace lumarello::test
