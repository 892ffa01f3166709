#include "vault/vault_store.hpp"

#include "lib/host/folders.hpp"

namespace orvane::vault {

std::filesystem::path default_vault_path() { return data_dir() / "connections.json"; }

VaultStore::VaultStore(credentials::VaultKeyStore& keys, std::function<std::filesystem::path()> path, FileWriter writer)
    : state_(keys, std::move(path), std::move(writer)) {}

void VaultStore::announce(bridge::EventSink& events, const Json& snapshot) { events.emit("vault-changed", snapshot); }

void VaultStore::set_sync_hook(std::function<void()> hook) {
  std::lock_guard guard(hook_mutex_);
  sync_hook_ = std::move(hook);
}

void VaultStore::notify_sync() {
  std::function<void()> hook;
  {
    std::lock_guard guard(hook_mutex_);
    // Copied out so that the hook runs with no lock held and may itself call set_sync_hook without
    // deadlocking.
    hook = sync_hook_;
  }
  if (hook) hook();
}

std::expected<Connection, std::string> VaultStore::record_launch(std::string_view id, const LaunchCheck& check,
                                                                 bridge::EventSink& events) {
  Connection before;
  Json snapshot;
  {
    std::lock_guard guard(mutex_);
    state_.ensure_loaded();
    Connection* held = state_.find(id);
    if (!held) return std::unexpected(std::string(kConnectionGone));
    before = *held;
    if (check)
      if (auto refused = check(before)) return std::unexpected(std::move(*refused));
    held->last_connected = utc_now_rfc3339();
    if (auto written = state_.write(); !written) {
      held->last_connected = before.last_connected;
      return std::unexpected(written.error());
    }
    snapshot = state_.snapshot();
  }
  notify_sync();
  announce(events, snapshot);
  return before;
}

}  // namespace orvane::vault
