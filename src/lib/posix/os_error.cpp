/*
 * Formats system error numbers as text; an error_code keeps the wording of its own category, a
 * bare errno takes the system's.
 */
#include "lib/posix/os_error.hpp"

namespace orvane {

std::string os_error_message(int err) { return std::system_category().message(err); }

std::string os_error_text(int err) { return os_error_message(err) + " (os error " + std::to_string(err) + ")"; }

std::string os_error_text(const std::error_code& ec) {
  return ec.message() + " (os error " + std::to_string(ec.value()) + ")";
}

}  // namespace orvane
