#include "main/password_helper_entry.hpp"

namespace orvane::app {

int run_password_helper_entry(const std::string&, const std::string&) {
  // Without a stored answer the helper prints nothing and fails, so ssh asks in the terminal.
  return 1;
}

}  // namespace orvane::app
