#pragma once
// UTF-8 (the program's text) to and from UTF-16 (the Windows API's), and Windows error texts.
#include <string>
#include <string_view>

namespace orvane::windows {

// Invalid sequences become U+FFFD either way.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's text for a Windows error code ("Access is denied."), without the line break
// FormatMessageW ends it with; "Windows error code {code}" when the system has none.
std::string error_message(unsigned long code);
// The same with its number, as the host reports file errors: "Access is denied. (os error 5)".
std::string error_text(unsigned long code);

}  // namespace orvane::windows
