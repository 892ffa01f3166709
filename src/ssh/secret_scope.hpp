#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ssh {

// The one place a connection's stored secret may go.
//  - Password: the server of the connection itself. `subject` is "user@host" as the client
//    prints it in its prompts (the resolved user, and the host key alias or else the resolved
//    host name, lower-cased by the client).
//  - KeyPassphrase: the key file given with -i. `subject` is its path as given.
struct SecretScope {
  enum class Kind { Password, KeyPassphrase };
  Kind kind = Kind::Password;
  std::string subject;

  bool operator==(const SecretScope&) const = default;
};

// True when `prompt` is exactly the client's question for the secret of `scope`:
//  - Password: "SUBJECT's password: ", or through keyboard-interactive "(SUBJECT) " followed by
//    a server text that mentions a password. The client writes the "(SUBJECT) " prefix itself,
//    so another server (a jump host) cannot make its prompt name this one.
//  - KeyPassphrase: "Enter passphrase for key 'PATH': " (the client shows at most 100 bytes of
//    the path).
// Anything else, a prompt that merely contains the subject included, is false.
bool prompt_asks_for(std::string_view prompt, const SecretScope& scope);

// The destination the client will name in its password prompts, from the output of
// `ssh -G ...`: "user@host" with the host key alias when one is set, else the host name.
// Nothing when the output lacks the user or the host name.
std::optional<std::string> prompt_destination_from_config(std::string_view client_config);

}  // namespace orvane::ssh
