/*
 * Checks decode_data_url_payload and make_data_url. The decoder base64-decodes everything after
 * the first comma and puts "Failed to decode PNG data: " in front of any decoding error. The
 * builder makes a URL from a media type and bytes.
 */
#include <string>

#include <gtest/gtest.h>

#include "commands/data_url.hpp"

namespace lumarello::commands {
namespace {

TEST(DataUrl, DecodesWhateverFollowsTheFirstComma) {
  struct Case {
    std::string url;
    std::string bytes;
  };
  const Case cases[] = {
      {"x,YWJj", "abc"},  // nothing before the comma is checked
      {"data:image/jpeg;base64,/9j/", "\xFF\xD8\xFF"},
      {"data:image/png;base64,", ""},  // an empty payload is zero bytes
  };
  for (const Case& c : cases) {
    auto decoded = decode_data_url_payload(c.url);
    ASSERT_TRUE(decoded) << c.url << ": " << decoded.error();
    EXPECT_EQ(std::string(decoded.value().begin(), decoded.value().end()), c.bytes) << c.url;
  }
}

TEST(DataUrl, NamesTheFault) {
  struct Case {
    std::string url;
    std::string error;
  };
  // A URL with no comma, the empty string included, is refused as a whole. Once there is a comma,
  // the base64 decoder's own message follows, so "\r\n" fails at symbol 13, offset 4 of the
  // payload.
  const Case cases[] = {
      {"data:image/png;base64", "Invalid image data URL."},
      {"", "Invalid image data URL."},
      {"data:image/png;base64,iVBOR w0KGgo=", "Failed to decode PNG data: Invalid symbol 32, offset 5."},
      {"data:image/png;base64,YWJj\r\n", "Failed to decode PNG data: Invalid symbol 13, offset 4."},
      {"data:image/png;base64,YWI", "Failed to decode PNG data: Invalid padding"},
      {"data:image/png;base64,YWJ=", "Failed to decode PNG data: Invalid last symbol 74, offset 2."},
      {"a,b,YWJj", "Failed to decode PNG data: Invalid symbol 44, offset 1."},  // only the first comma splits
  };
  for (const Case& c : cases) {
    auto decoded = decode_data_url_payload(c.url);
    ASSERT_FALSE(decoded) << c.url;
    EXPECT_EQ(decoded.error(), c.error);
  }
}

TEST(DataUrl, IsBuiltFromMediaTypeAndBase64) {
  const Bytes bytes = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(make_data_url("image/gif", bytes), "data:image/gif;base64,YWJjZA==");
  // No bytes still give the full prefix with an empty payload, which is what the decoder accepts
  // as zero bytes.
  EXPECT_EQ(make_data_url("image/png", {}), "data:image/png;base64,");
}

}  // namespace
}  // namespace lumarello::commands
