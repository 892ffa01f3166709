#include "ssh/stored_secret.hpp"

namespace orvane::ssh {

std::optional<credentials::SecretText> connection_secret(credentials::CredentialStore& store,
                                                         std::string_view connection_id) {
  auto text = store.lookup_text(credentials::kSshService, connection_id);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace orvane::ssh
