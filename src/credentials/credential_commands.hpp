#pragma once
#include "credentials/credential_store.hpp"
#include "lib/bridge/registry.hpp"

namespace orvane::credentials {

// Registers `connection_secret_set` and `connection_secret_exists`. Both wait for the keyring,
// so they run as tasks, off the UI thread; calls for the same connection take the store's lock
// of its entry one after the other. `store` must outlive the registry.
void register_credential_commands(bridge::Registry& registry, CredentialStore& store);

}  // namespace orvane::credentials
