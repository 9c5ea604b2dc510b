// The build-generated table of page files, each stored as one Brotli stream.
#pragma once

#include <cstddef>
#include <string_view>

namespace lumarello {

struct EmbeddedPageEntry {
  std::string_view path;
  const unsigned char* data;
  std::size_t size;
};

extern const EmbeddedPageEntry kEmbeddedPageTable[];
extern const std::size_t kEmbeddedPageCount;
// "'sha256-" + base64 SHA-256 of the page script + "'".
extern const char kPageScriptDigest[];

}  // namespace lumarello
