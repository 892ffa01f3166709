/*
 * Asks Windows for the running program's full path and returns it as UTF-8.
 */
#include <windows.h>

#include <string>

#include "ssh/askpass_program.hpp"

namespace orvane::ssh {

std::optional<std::string> running_executable_path() {
  // Paths can exceed MAX_PATH; the buffer grows until the name fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::nullopt;
    // A truncated name reports the full buffer size, so only a smaller length proves that it fit.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    // Doubling from 260 reaches 33280, above this limit; a name still cut there is given up.
    if (path.size() >= 32768) return std::nullopt;
    path.resize(path.size() * 2);
  }
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace orvane::ssh
