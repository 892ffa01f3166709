// The process environment on Windows, read as UTF-16: names compare without regard to case, as
// the system compares them ("Path" and "PATH" are one variable).
#include <windows.h>

#include "lib/files/windows_text.hpp"
#include "lib/host/environment.hpp"

namespace orvane {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  const std::wstring wide_name = windows::widen(name);
  std::wstring value(256, L'\0');
  for (;;) {
    ::SetLastError(ERROR_SUCCESS);
    const DWORD n = ::GetEnvironmentVariableW(wide_name.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();  // set, and empty
    }
    if (n < value.size()) {
      value.resize(n);
      return windows::narrow(value);
    }
    value.assign(n, L'\0');  // n counts the terminator when the buffer was too small
  }
}

}  // namespace orvane
