#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/host/environment.hpp"

namespace orvane::posix {

// The folders of $PATH in order; empty and relative entries are dropped, so a search never
// depends on the current folder. With PATH unset the usual system folders are used.
std::vector<std::string> path_folders(const Environment& env);

// A regular file (after symlinks) that this process may execute.
bool is_executable_file(const std::string& path);

// The full path of the first executable file named `name` in the folders of $PATH.
std::optional<std::string> find_program(std::string_view name, const Environment& env);

}  // namespace orvane::posix
