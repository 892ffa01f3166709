#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::files {

// How a file is opened for reading.
enum class Links { Follow, Refuse };

// The whole content of a file; nothing when it does not exist; the OS error text
// ("Permission denied (os error 13)") for any other failure. With Links::Refuse a symbolic link
// in the last component is a failure (ELOOP).
std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path,
                                                                 Links links = Links::Follow);

}  // namespace orvane::files
