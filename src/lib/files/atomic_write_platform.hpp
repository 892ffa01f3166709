#pragma once
// What the atomic writer (atomic_write.cpp) asks of the platform.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

namespace orvane::files::platform {

// Writes `bytes` to the new file `tmp`, flushes it to disk and moves it over `target` in one step.
std::expected<void, std::string> write_and_replace(const std::filesystem::path& tmp,
                                                   const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);
void remove_file(const std::filesystem::path& path);
long process_id();
// The text of a failed file-system query, and of a chain of links that never ends.
std::string error_text(const std::error_code& ec);
std::string link_loop_text();

}  // namespace orvane::files::platform
