#include "main/host_state.hpp"

#include "ai/ai_commands.hpp"
#include "credentials/credential_commands.hpp"
#include "credentials/secret_service_backend.hpp"
#include "lib/host_commands/host_commands.hpp"
#include "profiles/profile_commands.hpp"
#include "pty/pty_backend.hpp"
#include "pty/pty_commands.hpp"
#include "shell/application.hpp"
#include "ssh/launch_command.hpp"
#include "vault/vault_commands.hpp"

namespace orvane::app {

HostState::HostState(shell::Application& shell)
    : secret_backend_(credentials::make_secret_service_backend()),
      credentials_(*secret_backend_),
      vault_keys_(credentials_),
      vault_(vault_keys_),
      ai_(credentials_) {
  shell.set_pty_kind(std::string(pty::pty_kind()));
  auto& registry = shell.registry();
  pty::register_pty_commands(registry, pty_);
  register_profile_commands(registry);
  register_host_commands(registry, shell, shell);
  credentials::register_credential_commands(registry, credentials_);
  vault::register_vault_commands(registry, vault_, shell, credentials_);
  ssh::register_ssh_commands(registry, vault_, credentials_, shell);
  ai::register_ai_commands(registry, ai_);
}

HostState::~HostState() = default;

void HostState::window_destroyed(const std::string& label) { pty_.kill_by_owner(label); }

void HostState::application_exit() { pty_.kill_all(); }

}  // namespace orvane::app
