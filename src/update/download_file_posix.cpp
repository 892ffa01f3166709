/*
 * Holds a download in a uniquely named file that is removed again unless it is kept. Path,
 * descriptor and mapping live in Handles behind a unique_ptr, so a moved-from object has none and
 * its destructor does nothing. Callers write, flush, read back through a mapping and finish with
 * keep, after which the file is closed to further calls.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "update/download_file.hpp"

namespace orvane::update {
namespace {

std::string errno_text() { return std::strerror(errno); }

}  // namespace

struct DownloadFile::Handles {
  std::filesystem::path path;
  int fd = -1;
  void* mapped = nullptr;
  std::size_t mapped_size = 0;
  bool kept = false;

  // Clears what it releases, so the destructor can call it again after keep.
  void close() {
    if (mapped) ::munmap(mapped, mapped_size);
    mapped = nullptr;
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

DownloadFile::DownloadFile(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
DownloadFile::DownloadFile(DownloadFile&&) noexcept = default;

DownloadFile::~DownloadFile() {
  if (!handles_) return;
  handles_->close();
  if (!handles_->kept) ::unlink(handles_->path.c_str());
}

std::expected<DownloadFile, std::string> DownloadFile::create(const std::filesystem::path& folder) {
  // mkstemp creates the file with access for its owner only and fills in the X characters in
  // place, so the path is taken from `pattern` afterwards.
  std::string pattern = (folder / ".orvane-update-XXXXXX").string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return std::unexpected(errno_text());
  auto handles = std::make_unique<Handles>();
  handles->path = pattern;
  handles->fd = fd;
  return DownloadFile(std::move(handles));
}

std::expected<void, std::string> DownloadFile::write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(handles_->fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::unexpected(errno_text());
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

std::expected<void, std::string> DownloadFile::flush() {
  if (::fsync(handles_->fd) != 0) return std::unexpected(errno_text());
  return {};
}

std::expected<std::string_view, std::string> DownloadFile::read_back(std::uint64_t size) {
  // mmap rejects a length of 0.
  if (size == 0) return std::string_view();
  void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, handles_->fd, 0);
  if (mapped == MAP_FAILED) return std::unexpected(errno_text());
  // Remembered for close to unmap; the returned view points into this mapping and ends with it.
  handles_->mapped = mapped;
  handles_->mapped_size = size;
  return std::string_view(static_cast<const char*>(mapped), size);
}

std::filesystem::path DownloadFile::keep() {
  handles_->close();
  // Makes the destructor skip the unlink.
  handles_->kept = true;
  return handles_->path;
}

}  // namespace orvane::update
