#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace orvane::vault {

// The whole content of a file; nothing when it does not exist; the OS error text
// ("Permission denied (os error 13)") for any other failure.
std::expected<std::optional<std::string>, std::string> read_file_bytes(const std::filesystem::path& path);

}  // namespace orvane::vault
