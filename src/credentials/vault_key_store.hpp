#pragma once
#include <optional>

#include "credentials/credential_store.hpp"
#include "credentials/secret_buffer.hpp"

namespace orvane::credentials {

// Remembers the vault's 32-byte data key on this computer. Failures never reach the caller.
class VaultKeyStore {
 public:
  virtual ~VaultKeyStore() = default;
  // The key only when exactly 32 bytes are stored; anything else is nothing.
  virtual std::optional<SecretBytes> load() = 0;
  virtual void save(const SecretBytes& key) = 0;
  virtual void remove() = 0;
};

// The key store on the entry "Orvane SSH Vault" / "vault-key".
class CredentialVaultKeyStore final : public VaultKeyStore {
 public:
  explicit CredentialVaultKeyStore(CredentialStore& store) : store_(store) {}
  std::optional<SecretBytes> load() override;
  void save(const SecretBytes& key) override;
  void remove() override;

 private:
  CredentialStore& store_;
};

}  // namespace orvane::credentials
