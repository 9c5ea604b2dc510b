/*
 * Tests prefer_large_pages_in_child_processes, which edits GLIBC_TUNABLES in this process's
 * environment so programs started later inherit it. When no glibc.malloc.hugetlb entry is present,
 * it appends glibc.malloc.hugetlb=1, after a colon if other tunables are already there. An entry
 * that is already present keeps its value. The test saves the variable first and at the end
 * restores it, or unsets it if it was unset.
 */
#include "platform/memory_hints.hpp"

#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

struct TunablesCase {
  std::optional<std::string> before;
  std::string after;
};

TEST(MemoryHints, ChildProcessesAskForLargePagesUnlessTheEnvironmentAlreadyChose) {
  const TunablesCase cases[] = {
      {std::nullopt, "glibc.malloc.hugetlb=1"},
      {"", "glibc.malloc.hugetlb=1"},
      {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
      {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
      {"glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=2"},
      // A longer name that merely starts with the same text is another tunable.
      {"glibc.malloc.hugetlbx=1", "glibc.malloc.hugetlbx=1:glibc.malloc.hugetlb=1"},
  };
  const char* saved = std::getenv("GLIBC_TUNABLES");
  const std::optional<std::string> original = saved ? std::optional<std::string>(saved) : std::nullopt;
  // An empty value is treated like an unset one, so no leading colon is added.
  for (const auto& c : cases) {
    if (c.before) ::setenv("GLIBC_TUNABLES", c.before->c_str(), 1);
    else ::unsetenv("GLIBC_TUNABLES");
    lumarello::platform::prefer_large_pages_in_child_processes();
    const char* now = std::getenv("GLIBC_TUNABLES");
    // In every case here the call leaves the variable set.
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, c.after) << "before: " << c.before.value_or("(unset)");
  }
  if (original) ::setenv("GLIBC_TUNABLES", original->c_str(), 1);
  else ::unsetenv("GLIBC_TUNABLES");
}

}  // namespace
