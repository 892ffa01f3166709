#include "lib/files/atomic_write.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

#include "lib/posix/os_error.hpp"
#include "lib/posix/unique_fd.hpp"

namespace orvane::files {

namespace {

std::expected<void, std::string> write_and_rename(const std::filesystem::path& tmp, const std::filesystem::path& target,
                                                  std::span<const std::uint8_t> bytes) {
  UniqueFd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!f) return std::unexpected(os_error_text(errno));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  if (::fsync(f.get()) != 0) return std::unexpected(os_error_text(errno));
  if (::close(f.release()) != 0) return std::unexpected(os_error_text(errno));
  if (::rename(tmp.c_str(), target.c_str()) != 0) return std::unexpected(os_error_text(errno));
  // Make the rename itself durable; a failure here does not undo the replacement.
  auto parent = target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  if (int dir = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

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
    if (ec) return std::unexpected(os_error_text(ec));
    if (status.type() != std::filesystem::file_type::symlink) return current;
    auto link = std::filesystem::read_symlink(current, ec);
    if (ec) return std::unexpected(os_error_text(ec));
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return std::unexpected(path.string() + " is a symbolic link that never reaches a file: " + os_error_text(ELOOP));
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
  auto tmp = temp_path_for(*resolved, static_cast<long>(::getpid()));
  auto result = write_and_rename(tmp, *resolved, bytes);
  if (!result) ::unlink(tmp.c_str());
  return result;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orvane::files
