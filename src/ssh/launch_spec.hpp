#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/bridge/json.hpp"
#include "ssh/askpass_variables.hpp"
#include "ssh/key_path.hpp"
#include "ssh/secret_scope.hpp"

namespace orvane::ssh {

enum class AuthKind { Automatic, Password, IdentityFile };

// What the client command line is made of: the fields of a saved connection that matter here.
struct SshTarget {
  std::string id;
  std::string host;
  std::int64_t port = 22;
  std::string user;
  AuthKind auth = AuthKind::Automatic;
  std::string identity_file;
  std::string extra_arguments;
};

inline constexpr std::string_view kTermType = "xterm-256color";

inline constexpr std::string_view kHostLooksLikeOption =
    "This connection's host can't start with “-”; edit the connection.";
inline constexpr std::string_view kUserLooksLikeOption =
    "This connection's user can't start with “-”; edit the connection.";

// Why the destination can't be handed to the client: a host or user beginning with "-" (white
// space before it ignored) would be read as an option, e.g. a host saved as
// "-oProxyCommand=...". Nothing when both are safe.
std::optional<std::string_view> destination_refusal(std::string_view host, std::string_view user);

// True when an extra token sets ServerAliveInterval itself ("-oServerAliveInterval=5", or the
// option token after a separate "-o"), in which case the built-in keep-alive is left out.
bool overrides_keep_alive(std::string_view token);

// The client's arguments: keep-alive (when asked for and not overridden), the three forwarded
// terminal variables, the port when not 22, the auth options, the extra tokens, the destination.
std::vector<std::string> ssh_arguments(const SshTarget& target, bool keep_alive, const KeyPathContext& key_paths);

struct LaunchInputs {
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  bool keep_alive = false;
  bool has_secret = false;                     // a password or passphrase is stored for the connection
  std::optional<std::string> askpass_program;  // this executable, when its path is known
  std::string client;                          // the OpenSSH client to run
  KeyPathContext key_paths;
  std::optional<SecretScope> secret_scope;  // the one prompt the stored secret may answer
  std::string launch_token;                 // lets the helper hand the secret out once
};

// A process for the terminal layer; to_json() gives the bridge form
// {command, args, cwd: null, env, cols, rows}.
struct SshLaunchSpec {
  std::string command;
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  Json to_json() const;
};

// The key file a key-file connection passes with -i, as the client will name it when asking for
// its passphrase; nothing for other connections or an empty path.
std::optional<SecretScope> key_passphrase_scope(const SshTarget& target, const KeyPathContext& key_paths);

// TERM always; the password-helper variables only for password and key-file connections with a
// stored secret, and only when this executable's path and the prompt the secret answers are
// known: SSH_ASKPASS, SSH_ASKPASS_REQUIRE, ORVANE_ASKPASS_ID, the launch token, and either
// ORVANE_ASKPASS_DESTINATION (password) or ORVANE_ASKPASS_KEY (key passphrase). Without them
// the client asks the user in the terminal.
std::vector<std::pair<std::string, std::string>> ssh_environment(const SshTarget& target, const LaunchInputs& in);

SshLaunchSpec build_launch_spec(const SshTarget& target, const LaunchInputs& in);

}  // namespace orvane::ssh
