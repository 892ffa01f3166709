#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace orvane::files {

// The temporary file written before the rename: the target's extension replaced by
// "tmp-<pid>" ("settings.json" -> "settings.tmp-1234"; "notes" -> "notes.tmp-1234").
std::filesystem::path temp_path_for(const std::filesystem::path& target, long pid);

// Replaces `target` with `bytes` so that readers see the old or the new content, never a mix:
// parent folders created, bytes written to the temporary file and flushed to disk, then renamed
// over the target. On failure the temporary file is removed and the error's text returned.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text);

}  // namespace orvane::files
