// The atomic writer on POSIX systems: the temporary file is written, fsync'd and renamed over the
// target, and the folder is synced so that the rename itself survives a crash.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/files/atomic_write_platform.hpp"
#include "lib/posix/os_error.hpp"
#include "lib/posix/unique_fd.hpp"

namespace orvane::files::platform {

std::expected<void, std::string> write_and_replace(const std::filesystem::path& tmp,
                                                   const std::filesystem::path& target,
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

void remove_file(const std::filesystem::path& path) { ::unlink(path.c_str()); }

long process_id() { return static_cast<long>(::getpid()); }

std::string error_text(const std::error_code& ec) { return os_error_text(ec); }

std::string link_loop_text() { return os_error_text(ELOOP); }

}  // namespace orvane::files::platform
