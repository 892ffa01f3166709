// The password helper as the application runs it, without the window layer: the test's SSH
// client starts this program as SSH_ASKPASS. It reads the real Secret Service and, having no
// display, answers every yes/no question with "no".
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "credentials/credential_store.hpp"
#include "credentials/secret_service_backend.hpp"
#include "lib/entry.hpp"
#include "ssh/password_helper.hpp"

int main(int argc, char** argv) {
  const char* id = std::getenv("ORVANE_ASKPASS_ID");
  std::vector<std::string> args(argv + 1, argv + argc);
  auto decision = orvane::decide_entry(id ? std::optional<std::string>(id) : std::nullopt, args);
  if (decision.mode != orvane::EntryDecision::Mode::PasswordHelper) return 2;
  auto backend = orvane::credentials::make_secret_service_backend();
  orvane::credentials::CredentialStore store(*backend);
  orvane::ssh::NoDisplayAsker asker;
  return orvane::ssh::password_helper_main(decision.askpass_id, decision.prompt, store, asker);
}
