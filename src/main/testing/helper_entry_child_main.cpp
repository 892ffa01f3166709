// The Windows program's process entry without its window layer, for the tests of the password
// helper under Wine: started as the helper it answers as the program would; started any other way
// it exits with 2, where the program would open its window.
#include "main/password_helper_entry.hpp"
#include "main/process_entry.hpp"

int main(int argc, char** argv) {
  auto entry = orvane::app::process_entry(argc, argv);
  if (entry.mode != orvane::EntryDecision::Mode::PasswordHelper) return 2;
  return orvane::app::run_password_helper_entry(entry.askpass_id, entry.prompt);
}
