#pragma once
// CloudStore in PostgreSQL through libpq: a fixed pool of connections, each request borrowing one
// for a single statement or transaction. Version checks are conditional statements, so the
// database itself decides which of two uploads of the same version wins.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "store.hpp"

struct pg_conn;

namespace orvane::cloud {

class PostgresStore final : public CloudStore {
 public:
  // Connects `connections` times (a libpq URL or key=value text) and creates the tables when they
  // are missing; throws StoreError when it cannot.
  PostgresStore(const std::string& conninfo, std::size_t connections);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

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
  class Lease;
  pg_conn* acquire();
  void release(pg_conn* connection);

  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<pg_conn*> idle_;
  std::vector<pg_conn*> all_;
};

}  // namespace orvane::cloud
