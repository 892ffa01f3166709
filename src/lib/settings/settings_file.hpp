#pragma once
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::settings {

// settings.json in the given data directory.
std::filesystem::path settings_path(const std::filesystem::path& data_dir);

// The stored text exactly as saved; nullopt when it is missing, unreadable or not valid UTF-8.
std::optional<std::string> load_settings(const std::filesystem::path& data_dir);

// Replaces the stored text atomically (the data directory is created when missing).
std::expected<void, std::string> save_settings(const std::filesystem::path& data_dir, std::string_view json);

}  // namespace orvane::settings
