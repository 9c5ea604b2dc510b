/*
 * Tests the Linux path helpers: join_path, file_extension, and path_to_text with path_from_text,
 * which turn a path's bytes into UTF-8 text and back.
 */
#include <gtest/gtest.h>

#include "platform/paths.hpp"

namespace lumarello::platform {
namespace {

TEST(Paths, JoinFollowsTheLinuxRules) {
  struct Case {
    std::string folder;
    std::string name;
    std::string joined;
  };
  const Case cases[] = {
      {"/home/u/Pictures", "shot.png", "/home/u/Pictures/shot.png"},
      {"/home/u/Pictures/", "shot.png", "/home/u/Pictures/shot.png"},  // separator not doubled
      {"/home/u/Pictures", "sub/shot.png", "/home/u/Pictures/sub/shot.png"},
      {"/home/u/Pictures", "/tmp/shot.png", "/tmp/shot.png"},         // absolute replaces
      {"/home/u/Pictures", "", "/home/u/Pictures/"},                  // the folder itself
      {"/home/u/Pictures", "a\\b.png", "/home/u/Pictures/a\\b.png"},  // a backslash is a letter here
  };
  // native() gives the raw string, so the comparison sees the exact separators.
  for (const Case& c : cases) EXPECT_EQ(join_path(c.folder, c.name).native(), c.joined) << c.name;
}

TEST(Paths, ExtensionIsAfterTheLastDotOfTheLastComponent) {
  struct Case {
    std::string path;
    std::optional<std::string> extension;
  };
  // The extension comes from the last component even when there is a trailing slash. A dot in a
  // folder name, a leading dot, "." and ".." give none. A trailing dot gives an empty extension,
  // which is not the same as none. Letters keep their case, and bytes that are not UTF-8 give
  // none.
  const Case cases[] = {
      {"/a/b.png", "png"},
      {"b.tar.GZ", "GZ"},
      {"/a.d/b", std::nullopt},
      {"/a/.png", std::nullopt},
      {"/a/..", std::nullopt},
      {"/a/.", std::nullopt},
      {"b.", ""},
      {"/a/b.png/", "png"},
      {"b.\xFF", std::nullopt},  // not text
      {"b.\xC3\xA9", "\xC3\xA9"},
  };
  for (const Case& c : cases) EXPECT_EQ(file_extension(c.path), c.extension) << c.path;
}

TEST(Paths, TextOfAPathReplacesWhatIsNotUtf8) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  // Each invalid piece becomes U+FFFD. C0 can never start a sequence, so both of its bytes are
  // replaced one by one. After ED the byte A0 is not allowed, so all three bytes are replaced. A
  // sequence that starts correctly but is cut off counts as one piece.
  const Case cases[] = {
      {"/home/ü/a.png", "/home/ü/a.png"},
      {"/a\xFF/b", "/a" + replacement + "/b"},
      {"\xE2\x82", replacement},                                  // a cut sequence is one replacement
      {"\xC0\xAF", replacement + replacement},                    // overlong form
      {"\xED\xA0\x80", replacement + replacement + replacement},  // surrogate
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(path_to_text(std::filesystem::path(c.bytes)), c.text);
  // Turning text into a path leaves a relative path as it is.
  EXPECT_EQ(path_from_text("rel/x.png").native(), "rel/x.png");
}

}  // namespace
}  // namespace lumarello::platform
