/*
 * Reads a file in chunks of 16 KiB until read reports the end, with a small owner class closing
 * the descriptor on every return path. An empty file gives an empty string, which differs from the
 * empty optional for a missing one.
 */
#include "vault/file_bytes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace orvane::vault {

namespace {

std::string os_text(int err) {
  return std::system_category().message(err) + " (os error " + std::to_string(err) + ")";
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  // The moved-from object gets -1, so the descriptor is closed only once.
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::expected<std::optional<std::string>, std::string> read_file_bytes(const std::filesystem::path& path) {
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    if (errno == ENOENT) return std::optional<std::string>();
    return std::unexpected(os_text(errno));
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is tried again.
      if (errno == EINTR) continue;
      return std::unexpected(os_text(errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<std::size_t>(n));
  }
  return std::optional<std::string>(std::move(content));
}

}  // namespace orvane::vault
