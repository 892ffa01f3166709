#include "ssh/password_helper.hpp"

#include <signal.h>

#include <iostream>

#include "ssh/white_space.hpp"

namespace orvane::ssh {

namespace {

// Only ASCII letters can lower-case into the ASCII words looked for (U+212A KELVIN SIGN gives
// "k", which none of them holds), so ASCII folding finds exactly what full folding would.
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void write_line(std::ostream& out, std::string_view text) {
  try {
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
    out.flush();
  } catch (...) {
    // The client went away; the answer is simply lost.
  }
}

}  // namespace

int run_password_helper(std::string_view askpass_id, std::string_view prompt, credentials::CredentialStore& secrets,
                        YesNoAsker& asker, std::ostream& out) {
  std::string lower = ascii_lower(prompt);
  if (lower.find("yes/no") != std::string::npos) {
    bool yes = asker.ask_yes_no(trim_white_space(prompt), kAskpassCaption);
    write_line(out, yes ? "yes" : "no");
    return 0;
  }
  if (lower.find("password") != std::string::npos || lower.find("passphrase") != std::string::npos) {
    auto secret = secrets.read_secret_text(credentials::kSshService, askpass_id);
    if (!secret) return 1;
    write_line(out, secret->view());
    return 0;
  }
  return 1;
}

int password_helper_main(std::string_view askpass_id, std::string_view prompt, credentials::CredentialStore& secrets,
                         YesNoAsker& asker) {
  ::signal(SIGPIPE, SIG_IGN);
  return run_password_helper(askpass_id, prompt, secrets, asker, std::cout);
}

}  // namespace orvane::ssh
