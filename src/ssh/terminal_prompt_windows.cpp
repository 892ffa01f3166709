// The prompt in the client's console on Windows: the console's own input and output (CONIN$,
// CONOUT$), whatever the standard handles were redirected to, with echo off for the one line.
#include <windows.h>

#include <array>

#include "lib/files/windows_handle.hpp"
#include "lib/files/windows_text.hpp"
#include "ssh/terminal_prompt.hpp"

namespace orvane::ssh {

namespace {

using windows::UniqueHandle;

constexpr std::size_t kMaxAnswer = 4096;  // UTF-16 units

UniqueHandle open_console(const wchar_t* name, DWORD access) {
  return UniqueHandle(
      ::CreateFileW(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
}

// WriteConsoleW may take fewer units than it was given, so the rest is sent again. Stopping when
// nothing was written keeps the loop from running forever.
void write_console(HANDLE out, std::wstring_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    if (!::WriteConsoleW(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) || written == 0) return;
    text.remove_prefix(written);
  }
}

}  // namespace

std::optional<credentials::SecretText> ask_on_terminal(std::string_view prompt) {
  UniqueHandle in = open_console(L"CONIN$", GENERIC_READ | GENERIC_WRITE);
  UniqueHandle out = open_console(L"CONOUT$", GENERIC_READ | GENERIC_WRITE);
  DWORD saved = 0;
  // The mode has to be read before anything is changed, since `saved` is what the console is put
  // back to after the line. Without it the function gives up before any prompt is shown.
  if (!in || !out || !::GetConsoleMode(in.get(), &saved)) return std::nullopt;
  ::SetConsoleMode(in.get(),
                   (saved | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
  write_console(out.get(), windows::widen(prompt));

  std::array<wchar_t, kMaxAnswer> typed{};
  std::size_t length = 0;
  bool ended = false;  // a line end was read
  // A call can return less than the whole line, so each one writes behind what is already there,
  // until a line end or a full buffer.
  while (!ended && length < typed.size()) {
    DWORD n = 0;
    if (!::ReadConsoleW(in.get(), typed.data() + length, static_cast<DWORD>(typed.size() - length), &n, nullptr) ||
        n == 0)
      break;
    // Cuts the count at the first line end: "abc\r\n" arrives with n = 5 and leaves with n = 3, so
    // neither line end character gets into the answer.
    for (DWORD i = 0; i < n; ++i) {
      wchar_t c = typed[length + i];
      if (c == L'\r' || c == L'\n') {
        ended = true;
        n = i;
        break;
      }
    }
    length += n;
  }

  ::SetConsoleMode(in.get(), saved);
  write_console(out.get(), L"\r\n");
  std::optional<credentials::SecretText> answer;
  if (ended || length > 0) {
    // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for its two
    // units), so 3 * 4096 = 12288 bytes hold the longest line.
    std::array<char, 3 * kMaxAnswer> utf8{};
    // WideCharToMultiByte fails on a length of 0, so an empty line skips the call and becomes an
    // empty answer.
    int size = length == 0 ? 0
                           : ::WideCharToMultiByte(CP_UTF8, 0, typed.data(), static_cast<int>(length), utf8.data(),
                                                   static_cast<int>(utf8.size()), nullptr, nullptr);
    answer.emplace(std::string_view(utf8.data(), static_cast<std::size_t>(size > 0 ? size : 0)));
    ::SecureZeroMemory(utf8.data(), utf8.size());
  }
  ::SecureZeroMemory(typed.data(), typed.size() * sizeof(wchar_t));
  return answer;
}

}  // namespace orvane::ssh
