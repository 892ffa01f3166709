/*
 * Collects the askpass id and the arguments after the program name, then lets decide_entry choose
 * the mode.
 */
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "main/process_entry.hpp"
#include "ssh/askpass_variables.hpp"

namespace orvane::app {

EntryDecision process_entry(int argc, char** argv) {
  std::optional<std::string> askpass_id;
  if (const char* value = std::getenv(std::string(ssh::kAskpassIdVariable).c_str())) askpass_id = value;
  // With argc 0 the range is empty, not reversed.
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return decide_entry(askpass_id, args);
}

}  // namespace orvane::app
