/*
 * Reads to end of file in 16 KiB steps, so the size is never asked for and an empty file gives an
 * empty string, not nullopt.
 */
#include "lib/files/read_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "lib/posix/os_error.hpp"
#include "lib/posix/unique_fd.hpp"

namespace orvane::files {

std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path, Links links) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | (links == Links::Refuse ? O_NOFOLLOW : 0)));
  if (!fd) {
    // With Links::Follow a dangling link ends here too, as open reports its missing target.
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(os_error_text(errno));
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal arrived before any data, so retrying loses nothing.
      if (errno == EINTR) continue;
      return std::unexpected(os_error_text(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(content));
}

}  // namespace orvane::files
