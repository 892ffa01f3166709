#include "main/password_helper_entry.hpp"

#include <gtk/gtk.h>

#include "credentials/credential_store.hpp"
#include "credentials/secret_service_backend.hpp"
#include "shell/dialogs.hpp"
#include "ssh/password_helper.hpp"

namespace orvane::app {

namespace {

// Puts host-key questions to the user in a native Yes/No box; without a display nobody can
// answer, so the answer is no.
class DialogAsker final : public ssh::YesNoAsker {
 public:
  bool ask_yes_no(std::string_view question, std::string_view caption) override {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    return shell::ask_yes_no(std::string(caption), std::string(question));
  }
};

}  // namespace

int run_password_helper_entry(const std::string& askpass_id, const std::string& prompt) {
  auto backend = credentials::make_secret_service_backend();
  credentials::CredentialStore secrets(*backend);
  DialogAsker asker;
  return ssh::password_helper_main(askpass_id, prompt, secrets, asker);
}

}  // namespace orvane::app
