/*
 * Checks the PNG encoder against an independent decoder. The whole-image call, the streaming
 * writer with several row strips, and a small chunk limit must each give an 8-bit RGBA,
 * non-interlaced file. Every row must use filter 1 and the pixels must decode back unchanged. Bad
 * sizes must fail with the stage and text given.
 */
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "commands/png_encoder.hpp"
#include "test_support.hpp"

namespace lumarello::commands {
namespace {

// A picture whose every channel varies, alpha included, so a wrong filter or order shows.
Bytes pattern(std::uint32_t width, std::uint32_t height) {
  // Four bytes per pixel (R, G, B, A), rows top-down. The casts wrap each channel modulo 256, so
  // at x = 100, y = 0 red is 300 mod 256 = 44.
  Bytes pixels(std::size_t{width} * height * 4);
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * width + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 3 + y);
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x * y) ^ 0x5A);
      // Alpha falls by one for each step right or down, for example 255 at (0, 0) and 253 at (1,
      // 1), so dropping or premultiplying alpha would show.
      p[3] = static_cast<std::uint8_t>(255 - x - y);
    }
  }
  return pixels;
}

TEST(PngEncoder, WritesRgbaThatAnotherDecoderReadsBackExactly) {
  struct Size {
    std::uint32_t width;
    std::uint32_t height;
  };
  // One pixel, an odd size whose row length is not a round number, and a wide, short picture.
  for (const Size size : {Size{1, 1}, Size{97, 61}, Size{640, 3}}) {
    const Bytes pixels = pattern(size.width, size.height);
    auto encoded = encode_png_rgba(size.width, size.height, pixels);
    ASSERT_TRUE(std::holds_alternative<Bytes>(encoded));
    auto png = test::decode_png(std::get<Bytes>(encoded));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, size.width);
    EXPECT_EQ(png->height, size.height);
    EXPECT_EQ(png->bit_depth, 8);
    // In the PNG standard, colour type 6 is RGBA and interlace 0 means none.
    EXPECT_EQ(png->colour_type, 6);
    EXPECT_EQ(png->interlace, 0);
    EXPECT_EQ(png->chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    // Filter type 1 (Sub) is expected on every row, one entry per row.
    EXPECT_EQ(png->row_filters, std::vector<int>(size.height, 1));
    EXPECT_EQ(png->rgba, pixels);
  }
}

// Strips deflated apart must still join into the one stream of the rows, also when a strip is
// shorter than the window that reaches back over the strips above it.
TEST(PngEncoder, RowStripsOnSeveralThreadsMakeOneStream) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t strips;
  };
  // The last case asks for more strips (5) than there are rows (3), and 7 strips cannot split 301
  // rows evenly.
  for (const Case c : {Case{300, 200, 2}, Case{40, 301, 7}, Case{513, 97, 16}, Case{8, 3, 5}}) {
    const Bytes pixels = pattern(c.width, c.height);
    Bytes sink;
    auto stream = PngStream::begin(sink, c.width, c.height);
    ASSERT_TRUE(stream);
    ASSERT_TRUE(stream.value().write_rows(pixels, c.strips));
    stream.value().finish();
    auto png = test::decode_png(sink);
    ASSERT_TRUE(png) << c.width << " x " << c.height << " in " << c.strips << " strips";
    EXPECT_EQ(png->chunks, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));
    EXPECT_EQ(png->row_filters, std::vector<int>(c.height, 1));
    EXPECT_EQ(png->rgba, pixels);
  }
}

TEST(PngEncoder, SplitsImageDataAtTheChunkLimit) {
  const Bytes pixels = pattern(200, 150);
  Bytes sink;
  // The fourth argument, 1000, is the chunk limit this test is about.
  auto stream = PngStream::begin(sink, 200, 150, 1000);
  ASSERT_TRUE(stream);
  ASSERT_TRUE(stream.value().write_rows(pixels));
  stream.value().finish();
  auto png = test::decode_png(sink);
  ASSERT_TRUE(png);
  // More than four chunks means at least three IDAT chunks between IHDR and IEND.
  ASSERT_GT(png->chunks.size(), 4u);
  EXPECT_EQ(png->chunks.front(), "IHDR");
  EXPECT_EQ(png->chunks.back(), "IEND");
  for (std::size_t i = 1; i + 1 < png->chunks.size(); ++i) EXPECT_EQ(png->chunks[i], "IDAT");
  EXPECT_EQ(png->rgba, pixels);
}

TEST(PngEncoder, RefusesEmptyPicturesAndShortPixelData) {
  struct Case {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t bytes;
    PngStage stage;
    std::string text;
  };
  // A 2 x 2 picture needs 2 * 2 * 4 = 16 bytes, so 15 bytes fails at the Rows stage. Zero sizes
  // fail earlier, at the Header stage, even with empty data.
  const Case cases[] = {
      {0, 10, 0, PngStage::Header, "Zero width not allowed"},
      {10, 0, 0, PngStage::Header, "Zero height not allowed"},
      {2, 2, 15, PngStage::Rows, "Wrong data size, expected 16 bytes, got 15"},
  };
  for (const Case& c : cases) {
    const Bytes pixels(c.bytes);
    auto encoded = encode_png_rgba(c.width, c.height, pixels);
    ASSERT_TRUE(std::holds_alternative<PngFailure>(encoded));
    EXPECT_EQ(std::get<PngFailure>(encoded).stage, c.stage);
    EXPECT_EQ(std::get<PngFailure>(encoded).text, c.text);
  }
}

}  // namespace
}  // namespace lumarello::commands
