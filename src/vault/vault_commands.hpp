#pragma once
#include "credentials/credential_store.hpp"
#include "lib/bridge/events.hpp"
#include "lib/bridge/registry.hpp"
#include "vault/vault_store.hpp"

namespace orvane::vault {

// Registers the task commands vault_snapshot, vault_save, vault_delete, vault_unlock, vault_lock,
// vault_set_passphrase and vault_remove_encryption. `credentials` is used to delete a deleted
// connection's secret. All three objects must outlive the registry.
void register_vault_commands(bridge::Registry& registry, VaultStore& store, bridge::EventSink& events,
                             credentials::CredentialStore& credentials);

}  // namespace orvane::vault
