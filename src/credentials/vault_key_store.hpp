#pragma once
#include <optional>

#include "credentials/credential_store.hpp"
#include "credentials/secret_buffer.hpp"

namespace orvane::credentials {

// Remembers the vault's 32-byte data key on this computer. Every call reports whether the
// keyring answered: "nothing remembered" and "the keyring could not be asked" are different
// answers, and only the first may lead to forgetting anything.
class VaultKeyStore {
 public:
  virtual ~VaultKeyStore() = default;
  // The key only when exactly 32 bytes are stored; any other value counts as none.
  virtual Outcome<std::optional<SecretBytes>> recall() = 0;
  virtual Outcome<void> remember(const SecretBytes& key) = 0;
  // Succeeds also when nothing was remembered.
  virtual Outcome<void> forget() = 0;
};

// The key store on the entry "Orvane SSH Vault" / "vault-key".
class CredentialVaultKeyStore final : public VaultKeyStore {
 public:
  explicit CredentialVaultKeyStore(CredentialStore& store) : store_(store) {}
  Outcome<std::optional<SecretBytes>> recall() override;
  Outcome<void> remember(const SecretBytes& key) override;
  Outcome<void> forget() override;

 private:
  CredentialStore& store_;
};

}  // namespace orvane::credentials
