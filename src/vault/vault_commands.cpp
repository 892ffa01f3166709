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

// What a snapshot shows of the vault itself, leaving out the last problem.
Json content_of(const Json& snapshot) {
  Json content = snapshot;
  content.erase("error");
  return content;
}

// Runs `change(state)` under the lock and takes the snapshot before releasing it. After the lock:
// a change is announced (and, when asked, the cloud sync notified) also when a later step of it
// failed and the error tells what was done; a change that did not happen announces nothing.
template <typename Change>
std::expected<Json, std::string> changing(VaultStore& store, bridge::EventSink& events, bool notify_sync,
                                          Change change) {
  std::expected<void, std::string> done;
  bool changed = false;
  Json snapshot = store.with_lock([&](VaultState& state) {
    Json before = content_of(state.snapshot());
    done = change(state);
    Json after = state.snapshot();
    changed = done || content_of(after) != before;
    return after;
  });
  if (changed) {
    // The sync records that a change is waiting before anyone hears of it.
    if (notify_sync) store.notify_sync();
    VaultStore::announce(events, snapshot);
  }
  if (!done) return std::unexpected(done.error());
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
                 // After the lock: forget the connection's secret.
                 auto erased = credentials.forget_secret(credentials::kSshService, credentials::upper_case_id(id));
                 store.notify_sync();
                 VaultStore::announce(events, *snapshot);
                 if (!erased)
                   return std::unexpected("The connection is deleted, but " + std::string(credentials::kStorageName) +
                                          " couldn't delete its password (" + erased.error().text + ").");
                 return Json(nullptr);
               });

  registry.add("vault_unlock", Runs::Task, [&store, &events](const Args& args, const CallContext&) -> Result {
    auto passphrase = passphrase_arg(args);
    return changing(store, events, false, [&](VaultState& state) { return state.unlock(passphrase.view()); });
  });

  registry.add("vault_lock", Runs::Task, [&store, &events](const Args&, const CallContext&) -> Result {
    return changing(store, events, false, [](VaultState& state) { return state.lock(); });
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
