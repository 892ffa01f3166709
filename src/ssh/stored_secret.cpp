/*
 * Looks a connection's secret up by handing its id unchanged to the store, under the fixed SSH
 * service name.
 */
#include "ssh/stored_secret.hpp"

namespace orvane::ssh {

credentials::Outcome<std::optional<credentials::SecretText>> connection_secret(credentials::CredentialStore& store,
                                                                               std::string_view connection_id) {
  return store.lookup_text(credentials::kSshService, connection_id);
}

}  // namespace orvane::ssh
