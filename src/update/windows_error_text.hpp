#pragma once
// The system's text for a Windows error code, for the updater's Windows files.
#include <string>

namespace orvane::update {

// In UTF-8 and without FormatMessageW's line break; "Windows error code {code}" when the system
// has no text for it.
std::string error_text(unsigned long code);
// The same for GetLastError().
std::string last_error_text();

}  // namespace orvane::update
