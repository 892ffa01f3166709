#pragma once
// CloudStore in an embedded SQLite file. One connection behind a lock: every call is one short
// statement or transaction, so requests take turns at the file.
#include <filesystem>
#include <memory>
#include <mutex>

#include "store.hpp"

struct sqlite3;

namespace orvane::cloud {

class SqliteStore final : public CloudStore {
 public:
  // Opens (and creates) the database file; throws StoreError when it cannot.
  explicit SqliteStore(const std::filesystem::path& file);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::int64_t upsert_account(const std::string& provider, const std::string& subject,
                              const std::optional<std::string>& email) override;
  void add_session(const std::string& token_hash, std::int64_t account_id, const std::string& device_name,
                   std::int64_t expires_at) override;
  std::optional<Session> find_session(const std::string& token_hash) override;
  void remove_session(const std::string& token_hash) override;
  void remove_account(std::int64_t account_id) override;
  std::optional<VaultHead> vault_head(std::int64_t account_id) override;
  std::optional<VaultCopy> vault(std::int64_t account_id) override;
  PutOutcome put_vault(std::int64_t account_id, const VaultWrite& write) override;

 private:
  std::optional<VaultHead> vault_head_locked(std::int64_t account_id);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace orvane::cloud
