/*
 * Answers one OpenSSH prompt on Windows with a secret store over the Credential Manager and a
 * message box for questions.
 */
#include "credentials/credential_store.hpp"
#include "credentials/credman_backend.hpp"
#include "main/password_helper_entry.hpp"
#include "ssh/message_box_asker_windows.hpp"
#include "ssh/password_helper.hpp"

namespace orvane::app {

int run_password_helper_entry(const std::string& askpass_id, const std::string& prompt) {
  // Declared before the store, so it is destroyed after it.
  auto backend = credentials::make_credential_manager_backend();
  credentials::CredentialStore secrets(*backend);
  ssh::MessageBoxAsker asker;
  return ssh::password_helper_main(askpass_id, prompt, secrets, asker);
}

}  // namespace orvane::app
