#pragma once
#include <string>

namespace orvane::app {

// Answers one prompt of the OpenSSH client and returns the exit status.
int run_password_helper_entry(const std::string& askpass_id, const std::string& prompt);

}  // namespace orvane::app
