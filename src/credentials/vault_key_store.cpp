/*
 * Maps the three key operations onto one credential store entry, handing the store's errors on and
 * reducing other answers to a key, no key or plain success.
 */
#include "credentials/vault_key_store.hpp"

namespace orvane::credentials {

Outcome<std::optional<SecretBytes>> CredentialVaultKeyStore::recall() {
  auto bytes = store_.lookup_bytes(kVaultKeyService, kVaultKeyAccount);
  if (!bytes) return std::unexpected(bytes.error());
  if (!*bytes || (*bytes)->size() != 32) return std::optional<SecretBytes>();
  return bytes;
}

Outcome<void> CredentialVaultKeyStore::remember(const SecretBytes& key) {
  return store_.write_bytes(kVaultKeyService, kVaultKeyAccount, key.span());
}

Outcome<void> CredentialVaultKeyStore::forget() {
  // The flag for an absent entry is dropped; only errors count.
  auto removed = store_.erase(kVaultKeyService, kVaultKeyAccount);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

}  // namespace orvane::credentials
