#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "ai/ai_client.hpp"
#include "cloud/cloud_sync.hpp"
#include "credentials/backend.hpp"
#include "credentials/credential_store.hpp"
#include "credentials/vault_key_store.hpp"
#include "pty/pty_manager.hpp"
#include "update/updater.hpp"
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

  // A window's page is gone (the window was destroyed, or a new document replaced the page):
  // its terminals end.
  void page_ended(const std::string& label);
  // The event loop ended: every terminal ends.
  void application_exit();
  // The program to start again once the event loop has ended (an installed update), if asked.
  const std::optional<std::filesystem::path>& relaunch() const { return relaunch_; }

 private:
  std::unique_ptr<credentials::Backend> secret_backend_;
  credentials::CredentialStore credentials_;
  credentials::CredentialVaultKeyStore vault_keys_;
  vault::VaultStore vault_;
  cloudsync::CloudSync cloud_;
  pty::PtyManager pty_;
  ai::AiClient ai_;
  std::filesystem::path program_;  // as started: an install puts the new version at the same path
  update::Updater updater_;
  std::optional<std::filesystem::path> relaunch_;
};

}  // namespace orvane::app
