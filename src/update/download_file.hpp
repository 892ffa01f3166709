#pragma once
// The file an update is downloaded into, next to the installed program. One file per system:
// download_file_posix.cpp and download_file_windows.cpp. Errors are the system's own text; the caller says what failed.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace orvane::update {

class DownloadFile {
 public:
  // A new file with a unique name in `folder` that only this user may read.
  static std::expected<DownloadFile, std::string> create(const std::filesystem::path& folder);
  // Unless kept, the file is closed and removed.
  ~DownloadFile();
  DownloadFile(DownloadFile&&) noexcept;
  DownloadFile& operator=(DownloadFile&&) = delete;
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  std::expected<void, std::string> write(std::string_view bytes);
  // Until this returns, what was written may still be lost with the power.
  std::expected<void, std::string> flush();
  // The first `size` bytes as they are on the disk, readable while the file is open.
  std::expected<std::string_view, std::string> read_back(std::uint64_t size);
  // Closes the file and leaves it in place.
  std::filesystem::path keep();

 private:
  struct Handles;
  explicit DownloadFile(std::unique_ptr<Handles> handles);
  std::unique_ptr<Handles> handles_;
};

}  // namespace orvane::update
