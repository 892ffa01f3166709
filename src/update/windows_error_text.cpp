/*
 * Asks Windows for a code's message in UTF-16, trims the line end and converts the rest to UTF-8;
 * last_error_text sends the calling thread's last error down the same path.
 */
#include "update/windows_error_text.hpp"

#include <windows.h>

namespace orvane::update {

std::string error_text(unsigned long code) {
  wchar_t* text = nullptr;
  // IGNORE_INSERTS leaves placeholders such as %1 alone, as no arguments are passed. On failure
  // the length is 0, which leads to the numbered fallback.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring wide(text ? text : L"", length);
  if (text) ::LocalFree(text);
  while (!wide.empty() && (wide.back() == L'\n' || wide.back() == L'\r' || wide.back() == L' ')) wide.pop_back();
  if (wide.empty()) return "Windows error code " + std::to_string(code);
  const int size =
      ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), size, nullptr, nullptr);
  return utf8;
}

// Call it right after the failure: another API call may replace the code.
std::string last_error_text() { return error_text(::GetLastError()); }

}  // namespace orvane::update
