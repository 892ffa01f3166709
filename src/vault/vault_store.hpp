#pragma once
#include <expected>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "credentials/vault_key_store.hpp"
#include "lib/bridge/events.hpp"
#include "lib/bridge/json.hpp"
#include "vault/connection.hpp"
#include "vault/vault_state.hpp"

namespace orvane::vault {

// connections.json in the data directory, resolved again on every call.
std::filesystem::path default_vault_path();

// The process's one vault: its state behind one lock that each vault command holds for its whole
// body. Events and the cloud-sync notification happen after the lock is released.
class VaultStore {
 public:
  explicit VaultStore(credentials::VaultKeyStore& keys,
                      std::function<std::filesystem::path()> path = default_vault_path,
                      FileWriter writer = atomic_file_writer());

  // Runs `body(VaultState&)` with the lock held and returns its result. Do not announce, notify
  // the cloud sync or take another service's lock inside `body`.
  template <typename Body>
  decltype(auto) with_lock(Body&& body) {
    std::lock_guard guard(mutex_);
    return body(state_);
  }

  // Sends `vault-changed` with this snapshot to every window.
  static void announce(bridge::EventSink& events, const Json& snapshot);

  // The cloud sync's "vault changed" hook (schedule_push); a no-op until one is set.
  void set_sync_hook(std::function<void()> hook);
  void notify_sync();

  // For connection_launch. Under the lock: ensure-loaded and find the connection whose id equals
  // `id` ASCII case-insensitively; none (a locked vault holds none) fails with
  // "This connection no longer exists.". `check` then sees the connection as stored; a text it
  // returns fails the call and nothing changes. Otherwise `lastConnected` := now (UTC, whole
  // seconds, "Z") and the file is written; a write failure fails the call and the connection
  // keeps its previous time. After the lock is released: `vault-changed` is announced and the cloud sync notified.
  // Returns the connection as it was before the stamp.
  using LaunchCheck = std::function<std::optional<std::string>(const Connection&)>;
  std::expected<Connection, std::string> record_launch(std::string_view id, const LaunchCheck& check,
                                                       bridge::EventSink& events);

 private:
  std::mutex mutex_;
  VaultState state_;
  std::mutex hook_mutex_;
  std::function<void()> sync_hook_;
};

inline constexpr std::string_view kConnectionGone = "This connection no longer exists.";

}  // namespace orvane::vault
