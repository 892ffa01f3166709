#pragma once
// What claiming a first use asks of the system (first_use_posix.cpp, first_use_windows.cpp).
#include <filesystem>

namespace orvane::ssh {

// Makes `folder` when missing (its parent too) and answers whether it is a real folder that only
// this user can use, inside a parent that nobody else may change.
bool ensure_private_marker_folder(const std::filesystem::path& folder);

// Creates the marker file; false when it exists already (or anything is in its place) or cannot
// be made. Never follows a link.
bool create_marker(const std::filesystem::path& marker);

}  // namespace orvane::ssh
