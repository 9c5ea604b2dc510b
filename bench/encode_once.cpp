// The host encoder's own time for given pixels: reads width x height x 4 bytes of RGBA from a file
// and encodes them with encode_png_rgba five times, printing the median wall time and the size.
//
// usage: lumarello_encode_once WIDTH HEIGHT PIXELS_FILE
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <variant>
#include <vector>

#include "commands/png_encoder.hpp"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: lumarello_encode_once WIDTH HEIGHT PIXELS_FILE\n");
    return 2;
  }
  const auto width = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto height = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  std::ifstream in(argv[3], std::ios::binary);
  const std::vector<std::uint8_t> pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int i = 0; i < 5; ++i) {
    const auto start = std::chrono::steady_clock::now();
    auto png = lumarello::commands::encode_png_rgba(width, height, pixels);
    const auto end = std::chrono::steady_clock::now();
    if (auto* failure = std::get_if<lumarello::commands::PngFailure>(&png)) {
      std::fprintf(stderr, "%s\n", failure->text.c_str());
      return 1;
    }
    bytes = std::get<lumarello::commands::Bytes>(png).size();
    times.push_back(std::chrono::duration<double, std::milli>(end - start).count());
  }
  std::sort(times.begin(), times.end());
  std::printf("encode %u x %u: %.1f ms, %zu bytes\n", width, height, times[times.size() / 2], bytes);
  return 0;
}
