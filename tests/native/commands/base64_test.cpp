/*
 * Checks encode_base64 and decode_base64 against known pairs, a round trip over every byte value,
 * and the exact error text for input that a standard padded encoder would never write. Each error
 * names the offending symbol by its character code and gives its zero-based offset.
 */
#include <string>

#include <gtest/gtest.h>

#include "commands/base64.hpp"

namespace lumarello::commands {
namespace {

Bytes bytes_of(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(Base64, EncodesWithPaddingAndDecodesBack) {
  struct Case {
    std::string plain;
    std::string encoded;
  };
  const Case cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xFB\xEF\xFF", "++//"},  // the last two symbols of the alphabet
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_base64(bytes_of(c.plain)), c.encoded);
    auto decoded = decode_base64(c.encoded);
    ASSERT_TRUE(decoded) << c.encoded << ": " << decoded.error();
    EXPECT_EQ(decoded.value(), bytes_of(c.plain));
  }
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip) {
  Bytes all;
  // This makes 769 bytes. Because 7 is odd, i * 7 modulo 256 takes every byte value once in each
  // run of 256, and 769 = 3 * 256 + 1 leaves one byte over, so the encoding ends in two padding
  // symbols.
  for (int i = 0; i < 256 * 3 + 1; ++i) all.push_back(static_cast<std::uint8_t>(i * 7));
  auto decoded = decode_base64(encode_base64(all));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded.value(), all);
}

TEST(Base64, RefusesWhatNoEncoderWrites) {
  struct Case {
    std::string text;
    std::string error;
  };
  // J is symbol 9 (binary 001001) and sits before one padding symbol, so only its top four bits
  // carry data and its low bits must be zero. R is symbol 17 (binary 010001) and sits before two
  // padding symbols, which leaves it the same fault.
  const Case cases[] = {
      {"iVBOR w0KGgo=", "Invalid symbol 32, offset 5."},
      {"YWJj\nZGVm", "Invalid symbol 10, offset 4."},
      {"YWJj-A==", "Invalid symbol 45, offset 4."},  // URL-safe alphabet
      {"YW=jZA==", "Invalid symbol 61, offset 2."},  // padding inside
      {"YWI=YWJj", "Invalid symbol 61, offset 3."},  // padding before more data
      {"YWJjZ", "Invalid input length: 5"},
      {"Y", "Invalid input length: 1"},
      {"YWI", "Invalid padding"},  // padding missing
      {"YQ=", "Invalid padding"},
      {"YWI==", "Invalid padding"},  // surplus
      {"YWJj====", "Invalid padding"},
      {"=", "Invalid padding"},
      {"YWJ=", "Invalid last symbol 74, offset 2."},  // low bits of J are not zero
      {"YR==", "Invalid last symbol 82, offset 1."},
  };
  for (const Case& c : cases) {
    auto decoded = decode_base64(c.text);
    ASSERT_FALSE(decoded) << c.text;
    EXPECT_EQ(decoded.error(), c.error) << c.text;
  }
}

}  // namespace
}  // namespace lumarello::commands
