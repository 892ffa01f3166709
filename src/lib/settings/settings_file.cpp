#include "lib/settings/settings_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "lib/files/atomic_write.hpp"
#include "lib/text/encoding.hpp"

namespace orvane::settings {

namespace {

class ReadFd {
 public:
  explicit ReadFd(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ReadFd(const ReadFd&) = delete;
  ReadFd& operator=(const ReadFd&) = delete;
  ~ReadFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

std::optional<std::string> read_all(const std::filesystem::path& path) {
  ReadFd f(path);
  if (f.get() < 0) return std::nullopt;
  std::string out;
  char buf[16384];
  for (;;) {
    ssize_t n = ::read(f.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

std::filesystem::path settings_path(const std::filesystem::path& data_dir) { return data_dir / "settings.json"; }

std::optional<std::string> load_settings(const std::filesystem::path& data_dir) {
  auto text = read_all(settings_path(data_dir));
  if (!text || !text::is_valid_utf8(*text)) return std::nullopt;
  return text;
}

std::expected<void, std::string> save_settings(const std::filesystem::path& data_dir, std::string_view json) {
  return files::write_file_atomic(settings_path(data_dir), json);
}

}  // namespace orvane::settings
