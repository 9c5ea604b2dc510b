// Path rules of the platform: converting between page text and paths, joining a name to a
// folder and finding a file's extension.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumarello::platform {

// The path that a UTF-8 text names, unchanged (no normalisation).
std::filesystem::path path_from_text(std::string_view text);

// The path as UTF-8 text; any part that is not valid text becomes U+FFFD.
std::string path_to_text(const std::filesystem::path& path);

// The name appended to the folder by the platform's rule: an absolute name replaces the
// folder; a relative one follows one separator (not doubled); an empty name leaves the
// folder with a trailing separator, which names the folder itself.
std::filesystem::path join_path(const std::filesystem::path& folder, const std::filesystem::path& name);

// The part of the last component after its last ".", as text. None when the component has
// no ".", when its only "." is its first character (".png"), when it is "." or "..", or
// when the extension is not valid text.
std::optional<std::string> file_extension(const std::filesystem::path& path);

}  // namespace lumarello::platform
