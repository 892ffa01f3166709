#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "credentials/credential_store.hpp"
#include "lib/bridge/events.hpp"
#include "lib/bridge/registry.hpp"
#include "ssh/launch_spec.hpp"
#include "vault/vault_store.hpp"

namespace orvane::ssh {

inline constexpr std::string_view kNoHost = "This connection has no host.";

// What a launch asks of the computer it runs on. Each is asked again at every launch.
struct LaunchPlatform {
  std::function<std::string()> client_path;                     // the OpenSSH client
  std::function<std::optional<std::string>()> askpass_program;  // this executable, if known
  std::function<std::string()> home;                            // the user's profile folder
  std::function<bool(const std::string&)> path_exists;          // for key file lookup
  // The client's settings for a command line (`client -G args...`), if it can tell.
  std::function<std::optional<std::string>(const std::string& client, const std::vector<std::string>& args)>
      client_config;
  std::function<std::string()> new_token;  // a fresh one-time launch token

  // The running program's answers: the client of the sshPath host fact (POSIX: ssh on PATH;
  // Windows: the system's OpenSSH client, else ssh.exe on PATH), this executable, the profile
  // folder, the file system, the client itself, the secure random generator
  // (launch_platform_posix.cpp, launch_platform_windows.cpp).
  static LaunchPlatform native();
};

struct LaunchRequest {
  std::string id;
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;
  bool keep_alive = false;
};

// Opens a saved connection: records the launch in the vault (lastConnected, file, vault-changed,
// cloud sync), then builds the client's command line and environment. The password helper
// variables are set only when a secret is stored for the connection, tested after the vault
// lock is released, and the prompt it answers is known: for a password, the client is asked
// which user and host it will name (its configuration may rename both); for a key passphrase,
// the key file given with -i.
std::expected<SshLaunchSpec, std::string> connection_launch(vault::VaultStore& vault,
                                                            credentials::CredentialStore& credentials,
                                                            bridge::EventSink& events, const LaunchRequest& request,
                                                            const LaunchPlatform& platform);

// Registers the task command `connection_launch` (id, cols, rows, keepAlive) -> PtySpec.
// Every referenced object must outlive the registry.
void register_ssh_commands(bridge::Registry& registry, vault::VaultStore& vault,
                           credentials::CredentialStore& credentials, bridge::EventSink& events,
                           LaunchPlatform platform = LaunchPlatform::native());

}  // namespace orvane::ssh
