// The atomic writer on Windows: the temporary file is written, flushed with FlushFileBuffers and
// moved over the target with MoveFileExW, which replaces it in one step and, with
// MOVEFILE_WRITE_THROUGH, returns only once the move is on disk.
#include <windows.h>

#include <algorithm>

#include "lib/files/atomic_write_platform.hpp"
#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"

namespace orvane::files::platform {

std::expected<void, std::string> write_and_replace(const std::filesystem::path& tmp,
                                                   const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  windows::UniqueHandle file(
      ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(windows::error_text(::GetLastError()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr))
      return std::unexpected(windows::error_text(::GetLastError()));
    done += written;
  }
  if (!::FlushFileBuffers(file.get())) return std::unexpected(windows::error_text(::GetLastError()));
  file.reset();
  if (!::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(windows::error_text(::GetLastError()));
  return {};
}

void remove_file(const std::filesystem::path& path) { ::DeleteFileW(path.c_str()); }

long process_id() { return static_cast<long>(::GetCurrentProcessId()); }

std::string error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

std::string link_loop_text() { return windows::error_text(ERROR_CANT_RESOLVE_FILENAME); }

}  // namespace orvane::files::platform
