// The atomic writer on Windows: the temporary file is written, flushed with FlushFileBuffers and
// moved over the target with MoveFileExW, which replaces it in one step and, with
// MOVEFILE_WRITE_THROUGH, returns only once the move is on disk.
#include <windows.h>

#include <system_error>

#include "lib/files/atomic_write.hpp"
#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"

namespace orvane::files {

namespace {

using windows::error_text;

std::expected<void, std::string> write_and_move(const std::filesystem::path& tmp, const std::filesystem::path& target,
                                                std::span<const std::uint8_t> bytes) {
  windows::UniqueHandle file(
      ::CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return std::unexpected(error_text(::GetLastError()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(file.get(), bytes.data() + done, chunk, &written, nullptr))
      return std::unexpected(error_text(::GetLastError()));
    done += written;
  }
  if (!::FlushFileBuffers(file.get())) return std::unexpected(error_text(::GetLastError()));
  file.reset();
  if (!::MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return std::unexpected(error_text(::GetLastError()));
  return {};
}

// Links followed before giving up.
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
    if (ec) return std::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    if (status.type() != std::filesystem::file_type::symlink) return current;
    auto link = std::filesystem::read_symlink(current, ec);
    if (ec) return std::unexpected(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
    current = link.is_absolute() ? link : current.parent_path() / link;
  }
  return std::unexpected(path.string() +
                         " is a symbolic link that never reaches a file: " + error_text(ERROR_CANT_RESOLVE_FILENAME));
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
  auto resolved = final_target(target);
  if (!resolved) return std::unexpected(resolved.error());
  auto tmp = temp_path_for(*resolved, static_cast<long>(::GetCurrentProcessId()));
  auto result = write_and_move(tmp, *resolved, bytes);
  if (!result) ::DeleteFileW(tmp.c_str());
  return result;
}

std::expected<void, std::string> write_file_atomic(const std::filesystem::path& target, std::string_view text) {
  return write_file_atomic(target, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace orvane::files
