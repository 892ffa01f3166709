#pragma once
#include <string>
#include <system_error>

namespace orvane {

// The system's text for an errno value: "Permission denied".
std::string os_error_message(int err);
// The same with its number, as the host reports file errors: "Permission denied (os error 13)".
std::string os_error_text(int err);
std::string os_error_text(const std::error_code& ec);

}  // namespace orvane
