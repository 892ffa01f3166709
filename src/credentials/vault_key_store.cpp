#include "credentials/vault_key_store.hpp"

namespace orvane::credentials {

std::optional<SecretBytes> CredentialVaultKeyStore::load() {
  auto bytes = store_.read_bytes(kVaultKeyService, kVaultKeyAccount);
  if (!bytes || bytes->size() != 32) return std::nullopt;
  return std::move(*bytes);
}

void CredentialVaultKeyStore::save(const SecretBytes& key) {
  (void)store_.write_bytes(kVaultKeyService, kVaultKeyAccount, key.span());
}

void CredentialVaultKeyStore::remove() { (void)store_.delete_entry(kVaultKeyService, kVaultKeyAccount); }

}  // namespace orvane::credentials
