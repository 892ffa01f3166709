// The program's replacement on Windows. A running .exe can be renamed within its volume but not
// replaced or deleted, so the install moves it aside in its own folder, moves the download into
// its place and, when that fails, moves it back. What was moved aside goes at the next start.
#include <windows.h>

#include <atomic>
#include <system_error>

#include "update/program_aside.hpp"
#include "update/program_swap.hpp"
#include "update/windows_error_text.hpp"

namespace orvane::update {
namespace {

std::string utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return {text.begin(), text.end()};
}

// Moves the program to a name of its own beside it; an empty path and the error when it can't.
std::pair<std::filesystem::path, DWORD> move_aside(const std::filesystem::path& program) {
  static std::atomic<std::uint64_t> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto aside = program_aside_path(program, ::GetCurrentProcessId(), ::GetTickCount64() + ++counter);
    if (::MoveFileExW(program.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return {aside, ERROR_SUCCESS};
    const DWORD error = ::GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return {{}, error};
  }
  return {{}, ERROR_ALREADY_EXISTS};
}

}  // namespace

std::expected<void, std::string> replace_program(const std::filesystem::path& downloaded,
                                                 const std::filesystem::path& program) {
  if (::GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return std::unexpected("The program to update isn't there: " + last_error_text());
  const auto [aside, aside_error] = move_aside(program);
  if (aside.empty())
    return std::unexpected("The program couldn't be moved aside for the update: " + error_text(aside_error));
  // Each move is one rename within the folder, on the disk before it returns.
  if (::MoveFileExW(downloaded.c_str(), program.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
  const DWORD error = ::GetLastError();
  if (!::MoveFileExW(aside.c_str(), program.c_str(), MOVEFILE_WRITE_THROUGH))
    return std::unexpected("The update couldn't replace the program (" + error_text(error) +
                           "), and the program couldn't be put back from " + utf8(aside) + ": " + last_error_text());
  return std::unexpected("The update couldn't replace the program: " + error_text(error));
}

void remove_replaced_programs(const std::filesystem::path& program) {
  const auto folder = program.has_parent_path() ? program.parent_path() : std::filesystem::path(L".");
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const auto& path = it->path();
    if (!is_program_aside(program, path) || ::DeleteFileW(path.c_str())) continue;
    // A copy started before the install still runs: a later start tries again, and the system
    // removes it at the next reboot where this user may ask for that (administrators only).
    ::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
  }
}

}  // namespace orvane::update
