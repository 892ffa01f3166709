#include "vault/vault_commands.hpp"

#include "credentials/secret_buffer.hpp"

namespace orvane::vault {

namespace {

using bridge::Args;
using bridge::CallContext;
using bridge::Result;

// A passphrase argument, held so that its buffer is zeroed when the command ends.
credentials::SecretText passphrase_arg(const Args& args) {
  std::string given = args.string("passphrase");
  credentials::SecretText held(given);
  credentials::cleanse(given.data(), given.capacity());
  return held;
}

// Runs `change(state)` under the lock; on success takes the snapshot before releasing, then
// announces it and, when asked, notifies the cloud sync.
template <typename Change>
std::expected<Json, std::string> changing(VaultStore& store, bridge::EventSink& events, bool notify_sync,
                                          Change change) {
  auto snapshot = store.with_lock([&](VaultState& state) -> std::expected<Json, std::string> {
    if (auto done = change(state); !done) return std::unexpected(done.error());
    return state.snapshot();
  });
  if (!snapshot) return snapshot;
  VaultStore::announce(events, *snapshot);
  if (notify_sync) store.notify_sync();
  return snapshot;
}

}  // namespace

void register_vault_commands(bridge::Registry& registry, VaultStore& store, bridge::EventSink& events,
                             credentials::CredentialStore& credentials) {
  using bridge::Runs;

  registry.add("vault_snapshot", Runs::Task, [&store](const Args&, const CallContext&) -> Result {
    return store.with_lock([](VaultState& state) { return state.snapshot(); });
  });

  registry.add("vault_save", Runs::Task, [&store, &events](const Args& args, const CallContext&) -> Result {
    auto given = connection_from_json(args.object("connection"));
    if (!given) return std::unexpected(given.error());
    Connection saved;
    auto snapshot = changing(store, events, true, [&](VaultState& state) -> std::expected<void, std::string> {
      auto result = state.save(std::move(*given));
      if (!result) return std::unexpected(result.error());
      saved = std::move(*result);
      return {};
    });
    if (!snapshot) return std::unexpected(snapshot.error());
    return to_json(saved);
  });

  registry.add("vault_delete", Runs::Task,
               [&store, &events, &credentials](const Args& args, const CallContext&) -> Result {
                 std::string id = args.string("id");
                 auto snapshot = store.with_lock([&](VaultState& state) -> std::expected<Json, std::string> {
                   if (auto removed = state.remove(id); !removed) return std::unexpected(removed.error());
                   return state.snapshot();
                 });
                 if (!snapshot) return std::unexpected(snapshot.error());
                 // After the lock: forget the connection's secret; failures are ignored.
                 (void)credentials.delete_entry(credentials::kSshService, credentials::upper_case_id(id));
                 VaultStore::announce(events, *snapshot);
                 store.notify_sync();
                 return Json(nullptr);
               });

  registry.add("vault_unlock", Runs::Task, [&store, &events](const Args& args, const CallContext&) -> Result {
    auto passphrase = passphrase_arg(args);
    return changing(store, events, false, [&](VaultState& state) { return state.unlock(passphrase.view()); });
  });

  registry.add("vault_lock", Runs::Task, [&store, &events](const Args&, const CallContext&) -> Result {
    return changing(store, events, false, [](VaultState& state) -> std::expected<void, std::string> {
      state.lock();
      return {};
    });
  });

  registry.add("vault_set_passphrase", Runs::Task, [&store, &events](const Args& args, const CallContext&) -> Result {
    auto passphrase = passphrase_arg(args);
    return changing(store, events, true, [&](VaultState& state) { return state.set_passphrase(passphrase.view()); });
  });

  registry.add("vault_remove_encryption", Runs::Task, [&store, &events](const Args&, const CallContext&) -> Result {
    return changing(store, events, false, [](VaultState& state) { return state.remove_encryption(); });
  });
}

}  // namespace orvane::vault
