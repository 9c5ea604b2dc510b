// The current user's well-known folders, looked up afresh at every call.
#pragma once

#include <filesystem>
#include <optional>

namespace lumarello::platform {

// The full path of the user's pictures folder, or none when the system names none or the
// folder does not exist (it is never created).
std::optional<std::filesystem::path> find_pictures_folder();

// The same for the user's downloads folder.
std::optional<std::filesystem::path> find_downloads_folder();

}  // namespace lumarello::platform
