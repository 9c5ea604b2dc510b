// A made-up desktop picture for the benchmarks: a gradient background, flat windows with
// title bars, lines of small glyphs, and one photo-like area, so compression meets what a
// real screen holds rather than noise or a single colour.
#pragma once

#include <cstdint>
#include <vector>

namespace lumarello::bench {

inline std::uint32_t mix(std::uint32_t value) {
  value ^= value >> 16;
  value *= 0x7FEB352Du;
  value ^= value >> 15;
  value *= 0x846CA68Bu;
  value ^= value >> 16;
  return value;
}

// 0xRRGGBB of pixel (x, y) of a width x height desktop.
inline std::uint32_t desktop_colour(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  // Photo-like area at the lower right: smooth waves plus grain.
  if (x > width * 5 / 8 && y > height * 5 / 8) {
    const std::uint32_t grain = mix(x * 7919u + y * 104729u) & 0x0F;
    const std::uint32_t r = (x * 3 + y) / 5 % 200 + grain;
    const std::uint32_t g = (x + y * 2) / 7 % 180 + grain;
    const std::uint32_t b = (x ^ y) / 3 % 160 + grain;
    return (r << 16) | (g << 8) | b;
  }
  // Three windows.
  const std::uint32_t windows[3][4] = {{width / 16, height / 12, width / 2, height / 2},
                                       {width * 9 / 16, height / 10, width * 15 / 16, height / 2},
                                       {width / 10, height * 9 / 16, width * 9 / 16, height * 15 / 16}};
  for (const auto& w : windows) {
    if (x < w[0] || x >= w[2] || y < w[1] || y >= w[3]) continue;
    if (y < w[1] + 28) return 0x2B3A4F;  // title bar
    // Lines of text: 8 x 14 cells, glyph strokes chosen per cell.
    const std::uint32_t cx = (x - w[0]) / 8;
    const std::uint32_t cy = (y - w[1] - 28) / 18;
    const std::uint32_t in_x = (x - w[0]) % 8;
    const std::uint32_t in_y = (y - w[1] - 28) % 18;
    const bool line_used = (mix(cy * 31 + w[0]) % 5) != 0 && cx % 60 < 40 + mix(cy) % 20;
    if (line_used && in_x < 6 && in_y > 3 && in_y < 15) {
      const std::uint32_t glyph = mix(cx * 131 + cy * 977 + w[1]);
      if ((glyph >> ((in_x + in_y * 6) % 31)) & 1) return 0x202020;
    }
    return 0xF4F4F2;
  }
  // Background gradient.
  const std::uint32_t r = 30 + y * 60 / height;
  const std::uint32_t g = 60 + y * 90 / height;
  const std::uint32_t b = 120 + x * 100 / width;
  return (r << 16) | (g << 8) | b;
}

inline std::vector<std::uint8_t> desktop_frame(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
  std::uint8_t* p = pixels.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x, p += 4) {
      const std::uint32_t colour = desktop_colour(x, y, width, height);
      p[0] = static_cast<std::uint8_t>(colour >> 16);
      p[1] = static_cast<std::uint8_t>(colour >> 8);
      p[2] = static_cast<std::uint8_t>(colour);
      p[3] = 255;
    }
  }
  return pixels;
}

}  // namespace lumarello::bench
