// Process entry: the terminal application, or the password helper the OpenSSH client starts.
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "lib/entry.hpp"
#include "main/host_app.hpp"
#include "main/password_helper_entry.hpp"

int main(int argc, char** argv) {
  // Read before anything else happens.
  std::optional<std::string> askpass_id;
  if (const char* value = std::getenv("ORVANE_ASKPASS_ID")) askpass_id = value;

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  auto entry = orvane::decide_entry(askpass_id, args);
  if (entry.mode == orvane::EntryDecision::Mode::PasswordHelper)
    return orvane::app::run_password_helper_entry(entry.askpass_id, entry.prompt);
  return orvane::app::run_host_application(argc, argv);
}
