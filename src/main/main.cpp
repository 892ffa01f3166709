// Process entry: the terminal application, or the password helper the OpenSSH client starts.
#include "main/host_app.hpp"
#include "main/password_helper_entry.hpp"
#include "main/process_entry.hpp"

int main(int argc, char** argv) {
  // Read before anything else happens.
  auto entry = orvane::app::process_entry(argc, argv);
  if (entry.mode == orvane::EntryDecision::Mode::PasswordHelper)
    return orvane::app::run_password_helper_entry(entry.askpass_id, entry.prompt);
  return orvane::app::run_host_application(argc, argv);
}
