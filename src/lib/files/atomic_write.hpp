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

// The file a write to `path` replaces: `path` itself when it is not a symbolic link (or does not
// exist yet), else the end of its chain of links (relative links resolved against the folder of
// the link). Fails with a plain text for a link to a missing file or a chain that loops.
std::expected<std::filesystem::path, std::string> final_target(const std::filesystem::path& path);

// Replaces `target` with `bytes` so that readers see the old or the new content, never a mix:
// parent folders created, bytes written to the temporary file and flushed to disk, then renamed
// over the target. When `target` is a symbolic link, the file at the end of its chain is replaced
// that way (the temporary file next to it) and the links stay; a dangling or looping link is an
// error and nothing is written. On failure the temporary file is removed and the error's text
// returned.
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);
std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text);

}  // namespace orvane::files
