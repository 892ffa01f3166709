#pragma once
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "credentials/credential_store.hpp"
#include "lib/host/environment.hpp"
#include "ssh/askpass_variables.hpp"
#include "ssh/secret_scope.hpp"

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

// One call of the helper: what the client asks, and what the launch allows the secret to answer.
struct AskpassCall {
  std::string askpass_id;            // the ORVANE_ASKPASS_ID value: the connection's entry
  std::string prompt;                // the client's single argument
  std::optional<SecretScope> scope;  // nothing: the stored secret answers no prompt
  std::string token;                 // this launch's one-time token
};

// The call as the environment describes it: ORVANE_ASKPASS_DESTINATION gives a password scope,
// ORVANE_ASKPASS_KEY a key passphrase scope; neither or both give no scope.
AskpassCall askpass_call(std::string askpass_id, std::string prompt, const Environment& env);

// What the helper reaches outside itself.
struct HelperPorts {
  credentials::CredentialStore& secrets;
  YesNoAsker& asker;
  // True the first time a launch's token is claimed, false ever after (see first_use.hpp).
  std::function<bool(std::string_view token)> claim_first_use;
  // Asks the user in the terminal (see terminal_prompt.hpp); nothing when nobody can answer.
  std::function<std::optional<credentials::SecretText>(std::string_view prompt)> ask_user;
};

// The process body when the OpenSSH client starts this executable as its SSH_ASKPASS program:
//  - a prompt containing "yes/no" (host key questions) is put to the user; "yes" or "no" and a
//    line feed are written, exit code 0;
//  - a prompt containing "password" or "passphrase" (any letter case): when it is exactly the
//    client's question for the call's scope (prompt_asks_for) and this is the launch's first use
//    of the secret, the text of the "Orvane SSH" entry whose account is the askpass id unchanged
//    is written with a line feed, exit code 0; without a stored secret nothing is written and
//    the exit code is 1; when the keyring cannot be asked, `err` says so and the user is asked
//    as below. Any other such prompt (another host's, a retry
//    after the secret was used) gets no stored secret: the user is asked in the terminal and
//    the answer written, exit code 0, or, with nobody to ask, nothing written and exit code 1;
//  - any other prompt writes nothing, exit code 1.
// Answers only on `out` (`err` is for the client's terminal); opens no window besides the
// question dialog and never reads the vault. A failure to write `out` is ignored.
int run_password_helper(const AskpassCall& call, HelperPorts& ports, std::ostream& out, std::ostream& err);

inline constexpr std::string_view kKeyringUnreachable =
    "Orvane couldn't ask your keyring for the stored password, so it asks you";

// The helper as the process's whole job: reads the call from the process environment, answers on
// standard output and returns the exit code. A client that closed the pipe before reading makes
// the write fail; that is ignored (on POSIX SIGPIPE is ignored for this process) and the exit code
// stays as decided. On Windows standard output is put in binary mode: the answer line ends in a
// line feed alone.
int password_helper_main(std::string_view askpass_id, std::string_view prompt, credentials::CredentialStore& secrets,
                         YesNoAsker& asker);

}  // namespace orvane::ssh
