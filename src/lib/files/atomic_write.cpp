// The atomic writer's steps that are the same everywhere: where a write really goes (the final
// target of a chain of symbolic links) and the temporary file beside it. Writing, flushing and
// the replacing move are the platform's (atomic_write_posix.cpp, atomic_write_windows.cpp).
#include "lib/files/atomic_write.hpp"

#include <system_error>

#include "lib/files/atomic_write_platform.hpp"

namespace orvane::files {

namespace {

// Links followed before giving up, as the kernel does for a path (its ELOOP limit).
constexpr int kMaxLinkHops = 40;

}  // namespace

std::expected<std::filesystem::path, std::string> final_target(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
    std::error_code ec;
    auto status = std::filesystem::symlink_status(current, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
      if (hop == 0) return current;  // a new file
      return std::unexpected(path.string() + " is a symbolic link to " + current.string() + ", which does not exist");
    }
    if (ec) return std::unexpected(platform::error_text(ec));
    if (status.type() != std::filesystem::file_type::symlink) return current;
    auto link = std::filesystem::read_symlink(current, ec);
    if (ec) return std::unexpected(platform::error_text(ec));
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return std::unexpected(path.string() +
                         " is a symbolic link that never reaches a file: " + platform::link_loop_text());
}

std::filesystem::path temp_path_for(const std::filesystem::path& target, long pid) {
  std::filesystem::path tmp = target;
  tmp.replace_extension("tmp-" + std::to_string(pid));
  return tmp;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  if (target.has_parent_path()) {
    std::error_code ec;
    std::filesystem::create_directories(target.parent_path(), ec);
    if (ec) return std::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  }
  // A symbolic link (a dotfile manager's, say) stays a link: its final target is replaced.
  auto resolved = final_target(target);
  if (!resolved) return std::unexpected(resolved.error());
  auto tmp = temp_path_for(*resolved, platform::process_id());
  auto result = platform::write_and_replace(tmp, *resolved, bytes);
  if (!result) platform::remove_file(tmp);
  return result;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orvane::files
