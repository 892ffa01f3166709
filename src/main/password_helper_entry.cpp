#include "main/password_helper_entry.hpp"

#include <gtk/gtk.h>

#include "credentials/credential_store.hpp"
#include "credentials/secret_service_backend.hpp"
#include "shell/dialogs.hpp"
#include "shell/window_icon.hpp"
#include "ssh/password_helper.hpp"

namespace orvane::app {

namespace {

// Puts host-key questions to the user in a native Yes/No box; without a display nobody can
// answer, so the answer is no. GTK is started only here, for the question.
class DialogAsker final : public ssh::YesNoAsker {
 public:
  bool ask_yes_no(std::string_view question, std::string_view caption) override {
    if (!gtk_init_check(nullptr, nullptr)) return false;
    shell::use_program_icon();
    return shell::ask_yes_no(std::string(caption), std::string(question));
  }
};

// The client shows the helper's standard error in the user's terminal, so the libraries' own
// messages stay out of it: GLib's and GTK's log lines are dropped (the helper writes its few
// messages itself), and GTK gets no accessibility bridge, whose connection to the accessibility
// bus would otherwise start that bus and warn when it cannot be reached. Done before GTK or GLib
// read their settings.
void quiet_libraries() {
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  g_setenv("GTK_A11Y", "none", TRUE);
  g_log_set_writer_func([](GLogLevelFlags, const GLogField*, gsize, gpointer) { return G_LOG_WRITER_HANDLED; }, nullptr,
                        nullptr);
}

}  // namespace

int run_password_helper_entry(const std::string& askpass_id, const std::string& prompt) {
  quiet_libraries();
  auto backend = credentials::make_secret_service_backend();
  credentials::CredentialStore secrets(*backend);
  DialogAsker asker;
  return ssh::password_helper_main(askpass_id, prompt, secrets, asker);
}

}  // namespace orvane::app
