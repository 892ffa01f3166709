#pragma once
#include <optional>
#include <string_view>

#include "credentials/credential_store.hpp"

namespace orvane::ssh {

// The text of a connection's "Orvane SSH" entry, with the connection id exactly as given as its
// account: nothing when there is no entry, a failure when the keyring cannot be asked.
credentials::Outcome<std::optional<credentials::SecretText>> connection_secret(credentials::CredentialStore& store,
                                                                               std::string_view connection_id);

}  // namespace orvane::ssh
