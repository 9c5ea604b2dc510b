// A run of one repeated log line prints once, and its count when the run ends.
#include "webshell/repeat_folder.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace webshell {
namespace {

// Replays lines the way a log writer uses the folder: a count that take hands back is printed
// before the line, the line only when take sets print, and a flush at the end gives the count of a
// run still open.
std::vector<std::string> printed(const std::vector<std::string>& lines) {
  RepeatFolder folder;
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    bool print = false;
    if (std::optional<std::string> count = folder.take(line, print)) out.push_back(*count);
    if (print) out.push_back(line);
  }
  if (std::optional<std::string> count = folder.flush()) out.push_back(*count);
  return out;
}

// 20000 equal lines give the line once and then 19999 as the count; a single repeat is worded "1
// more time".
TEST(RepeatFolder, RunsPrintOnceWithTheirCount) {
  const std::vector<std::string> flood(20000, "menu item 7 has no submenu");
  EXPECT_EQ(printed(flood),
            (std::vector<std::string>{"menu item 7 has no submenu", "(the line above was repeated 19999 more times)"}));
  EXPECT_EQ(printed({"a", "a", "a", "b", "a", "a"}),
            (std::vector<std::string>{"a", "(the line above was repeated 2 more times)", "b", "a",
                                      "(the line above was repeated 1 more time)"}));
  EXPECT_EQ(printed({"a", "b", "c"}), (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
}  // namespace webshell
