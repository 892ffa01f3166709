#pragma once
#include <optional>
#include <string>

namespace orvane::ssh {

// The full path of the running executable, which the client starts as its password helper;
// nullopt when it cannot be determined.
std::optional<std::string> running_executable_path();

// The path behind a /proc/self/exe link text. After an update replaced the file, the kernel
// reports "<path> (deleted)": the new file at <path> is then the right helper, if it exists.
std::optional<std::string> executable_from_link(const std::string& link, bool (*exists)(const std::string&));

}  // namespace orvane::ssh
