#pragma once
#include <memory>
#include <string>

#include "ai/ai_client.hpp"
#include "credentials/backend.hpp"
#include "credentials/credential_store.hpp"
#include "credentials/vault_key_store.hpp"
#include "pty/pty_manager.hpp"
#include "vault/vault_store.hpp"

namespace orvane::shell {
class Application;
}

namespace orvane::app {

// Everything the commands work on, created at start-up in order (vault, terminals, AI requests) and alive
// until exit. Registers every command on the shell's bridge.
class HostState {
 public:
  explicit HostState(shell::Application& shell);
  ~HostState();
  HostState(const HostState&) = delete;
  HostState& operator=(const HostState&) = delete;

  // A window was destroyed: its terminals end.
  void window_destroyed(const std::string& label);
  // The event loop ended: every terminal ends.
  void application_exit();

 private:
  std::unique_ptr<credentials::Backend> secret_backend_;
  credentials::CredentialStore credentials_;
  credentials::CredentialVaultKeyStore vault_keys_;
  vault::VaultStore vault_;
  pty::PtyManager pty_;
  ai::AiClient ai_;
};

}  // namespace orvane::app
