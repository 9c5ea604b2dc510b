// Whole-file reading and writing and what the file system says about a path.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "webshell/result.hpp"

namespace lumarello::platform {

// Writes all bytes to the file at path, creating it or replacing what it held; creates no
// folder. A failure carries the system's error text. A failed write leaves an existing file
// as it was and leaves no partial file behind: the bytes go to a new file in the same folder,
// which then takes the target's place in one step. A target that is neither a regular file
// nor a folder (a pipe, a device) is refused with the text for EINVAL, without waiting on it.
// Here and below, a path that holds a NUL is refused with the text for EINVAL.
webshell::Result<void> write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// All bytes of the file, with no size limit; a failure carries the system's error text.
webshell::Result<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);

struct FileMetadata {
  bool regular_file = false;  // a regular file, links followed (not a folder, device or pipe)
  std::uint64_t size = 0;
  bool is_regular_file() const { return regular_file; }
};

// What the file system says about the path, links followed; a failure (with the system's
// error text) when the path does not exist or cannot be examined.
webshell::Result<FileMetadata> query_file_metadata(const std::filesystem::path& path);

}  // namespace lumarello::platform
