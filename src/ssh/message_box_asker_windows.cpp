#include <windows.h>

#include <string>

#include "ssh/message_box_asker_windows.hpp"

namespace orvane::ssh {

namespace {

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, out.data(), n);
  return out;
}

}  // namespace

bool MessageBoxAsker::ask_yes_no(std::string_view question, std::string_view caption) {
  const std::wstring text = widen(question);
  const std::wstring title = widen(caption);
  // No owner window: the helper has none. Topmost and in the foreground, so the box is not hidden
  // behind the terminal that started the client; No is the default button.
  const int answer = ::MessageBoxW(nullptr, text.c_str(), title.c_str(),
                                   MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_TOPMOST | MB_SETFOREGROUND);
  return answer == IDYES;
}

}  // namespace orvane::ssh
