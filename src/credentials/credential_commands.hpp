#pragma once
#include "credentials/credential_store.hpp"
#include "lib/bridge/registry.hpp"

namespace orvane::credentials {

// Registers the inline commands `connection_secret_set` and `connection_secret_exists`.
// `store` must outlive the registry.
void register_credential_commands(bridge::Registry& registry, CredentialStore& store);

}  // namespace orvane::credentials
