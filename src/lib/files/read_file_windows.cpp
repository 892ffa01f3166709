/*
 * Reads a whole file through a Win32 handle and returns its bytes unchanged, with no line-end or
 * encoding conversion. A missing file or folder gives a success without text, while other failures
 * to open or read give the system's message with its number. UniqueHandle closes the file on every
 * return path.
 */
#include <windows.h>

#include "lib/files/read_file.hpp"
#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"

namespace orvane::files {

std::expected<std::optional<std::string>, std::string> read_file(const std::filesystem::path& path, Links links) {
  // With Links::Refuse a link (a reparse point) is opened itself, then refused.
  const DWORD flags = links == Links::Refuse ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  // Full sharing lets other programs go on writing, renaming or deleting the file while it is open
  // here.
  windows::UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
  if (!file) {
    const DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return std::optional<std::string>();
    return std::unexpected(windows::error_text(err));
  }
  if (links == Links::Refuse) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      return std::unexpected(windows::error_text(ERROR_CANT_ACCESS_FILE));
  }
  std::string content;
  char buffer[16384];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr))
      return std::unexpected(windows::error_text(::GetLastError()));
    // A successful read of zero bytes marks the end of the file. 100000 bytes take six full
    // buffers (98304), one of 1696, then the empty read.
    if (n == 0) break;
    content.append(buffer, n);
  }
  return std::optional<std::string>(std::move(content));
}

}  // namespace orvane::files
