/*
 * Adds glibc.malloc.hugetlb=1 to GLIBC_TUNABLES unless a setting of that name is already there, so
 * that processes started later with this environment inherit it.
 */
#include "platform/memory_hints.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace lumarello::platform {

void prefer_large_pages_in_child_processes() {
  constexpr const char* kVariable = "GLIBC_TUNABLES";
  constexpr const char* kName = "glibc.malloc.hugetlb";
  const char* current = std::getenv(kVariable);
  std::string tunables = current ? current : "";
  // Tunables are name=value pairs joined by ':'.
  for (std::size_t start = 0; start <= tunables.size();) {
    std::size_t end = tunables.find(':', start);
    if (end == std::string::npos) end = tunables.size();
    const std::string_view pair = std::string_view(tunables).substr(start, end - start);
    // Only the name before '=' is compared, so a value already set for this name, even 0, is kept
    // as it is.
    if (pair.substr(0, pair.find('=')) == kName) return;
    start = end + 1;
  }
  if (!tunables.empty()) tunables += ':';
  tunables += kName;
  tunables += "=1";
  ::setenv(kVariable, tunables.c_str(), 1);
}

}  // namespace lumarello::platform
