#pragma once
#include <ostream>
#include <string>
#include <string_view>

#include "credentials/credential_store.hpp"

namespace orvane::ssh {

inline constexpr std::string_view kAskpassCaption = "Orvane — SSH";

// Asks the user a yes/no question in a native dialog with the given caption; true for Yes.
// An implementation that cannot show a dialog (no display) answers false.
class YesNoAsker {
 public:
  virtual ~YesNoAsker() = default;
  virtual bool ask_yes_no(std::string_view question, std::string_view caption) = 0;
};

// A YesNoAsker for a process without any display: every question is answered No.
class NoDisplayAsker final : public YesNoAsker {
 public:
  bool ask_yes_no(std::string_view, std::string_view) override { return false; }
};

// The process body when the OpenSSH client starts this executable as its SSH_ASKPASS program:
// `askpass_id` is the ORVANE_ASKPASS_ID value, `prompt` the client's single argument.
//  - a prompt containing "yes/no" (host key questions) is put to the user; "yes" or "no" and a
//    line feed are written, exit code 0;
//  - a prompt containing "password" or "passphrase" (any letter case) is answered with the text
//    of the "Orvane SSH" entry whose account is `askpass_id` unchanged, and a line feed, exit
//    code 0; without a stored secret, or when the store fails, nothing is written and the exit
//    code is 1;
//  - any other prompt writes nothing, exit code 1.
// Writes only to `out`; opens no window besides the question dialog and never reads the vault.
// A failure to write `out` is ignored.
int run_password_helper(std::string_view askpass_id, std::string_view prompt, credentials::CredentialStore& secrets,
                        YesNoAsker& asker, std::ostream& out);

// The helper as the process's whole job: answers on standard output and returns the exit code.
// A client that closed the pipe before reading makes the write fail; that is ignored (SIGPIPE is
// ignored for this process) and the exit code stays as decided.
int password_helper_main(std::string_view askpass_id, std::string_view prompt, credentials::CredentialStore& secrets,
                         YesNoAsker& asker);

}  // namespace orvane::ssh
