#pragma once
// The one interface between the service and its database. Every method is safe to call from many
// request threads at once; a database failure throws StoreError.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace orvane::cloud {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Session {
  std::int64_t account_id = 0;
  std::string device_name;
  std::int64_t expires_at = 0;  // seconds since the epoch
};

struct VaultHead {
  std::int64_t version = 0;  // 0: no vault
  std::string updated_by;
};

struct VaultCopy {
  VaultHead head;
  std::string encryption;
  std::string body;
};

struct VaultWrite {
  std::int64_t expected_version = 0;  // 0: only when the account has no vault yet
  std::string encryption;
  std::string updated_by;
  std::string body;
  std::int64_t at = 0;
};

struct PutOutcome {
  bool stored = false;
  VaultHead current;  // stored: the new head; otherwise what the store holds (version 0 when nothing)
};

class CloudStore {
 public:
  virtual ~CloudStore() = default;

  // The account of (provider, subject), created on first use; the e-mail address is refreshed.
  virtual std::int64_t upsert_account(const std::string& provider, const std::string& subject,
                                      const std::optional<std::string>& email) = 0;
  // Sessions are kept by the SHA-256 of their token only.
  virtual void add_session(const std::string& token_hash, std::int64_t account_id, const std::string& device_name,
                           std::int64_t expires_at) = 0;
  virtual std::optional<Session> find_session(const std::string& token_hash) = 0;
  virtual void remove_session(const std::string& token_hash) = 0;
  // The account with all its sessions and its vault.
  virtual void remove_account(std::int64_t account_id) = 0;

  virtual std::optional<VaultHead> vault_head(std::int64_t account_id) = 0;
  virtual std::optional<VaultCopy> vault(std::int64_t account_id) = 0;
  // Stores the vault only when the held version is `expected_version`, in one atomic step, and
  // gives it version expected_version + 1.
  virtual PutOutcome put_vault(std::int64_t account_id, const VaultWrite& write) = 0;
};

}  // namespace orvane::cloud
