/*
 * Keeps accounts, sessions and one vault per account in SQLite through a single connection. Public
 * methods take mutex_ first, then prepare a Statement, bind its parameters in placeholder order,
 * step it and copy the columns out before it is finalised. SQLite failures surface as StoreError,
 * thrown by the helpers or the constructor. Vault writes carry their version test inside the SQL,
 * and the count of changed rows tells whether the write took effect.
 */
#include "sqlite_store.hpp"

#include <sqlite3.h>

#include <string_view>

namespace orvane::cloud {
namespace {

// Runs on each open, so the tables and the index use IF NOT EXISTS. SQLite keeps the foreign_keys
// setting per connection, and without it the REFERENCES and ON DELETE CASCADE clauses would have
// no effect. The vaults table has account_id as its primary key, which limits an account to one
// vault and gives put_vault the conflict its first insert relies on.
constexpr std::string_view kSchema = R"sql(
PRAGMA journal_mode = WAL;
PRAGMA synchronous = NORMAL;
PRAGMA foreign_keys = ON;
CREATE TABLE IF NOT EXISTS accounts (
  id INTEGER PRIMARY KEY,
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  email TEXT,
  UNIQUE (provider, subject)
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_name TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS vaults (
  account_id INTEGER PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  version INTEGER NOT NULL,
  encryption TEXT NOT NULL,
  updated_by TEXT NOT NULL,
  updated_at INTEGER NOT NULL,
  body BLOB NOT NULL
);
)sql";

// sqlite3_errmsg describes the connection's latest failed call, so this must run before anything
// else uses the connection.
[[noreturn]] void fail(sqlite3* db, std::string_view what) {
  throw StoreError(std::string(what) + ": " + sqlite3_errmsg(db));
}

// One prepared statement with its parameters bound in order; finalised on scope exit.
class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql) : db_(db) {
    // A failed prepare leaves stmt_ null. The destructor won't run after the throw, but there is
    // nothing to finalise.
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) {
      fail(db, "prepare");
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, ++index_, value));
    return *this;
  }
  Statement& bind(const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the argument may be gone by the time step()
    // runs.
    check(sqlite3_bind_text(stmt_, ++index_, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(const std::optional<std::string>& text) {
    if (!text) {
      check(sqlite3_bind_null(stmt_, ++index_));
      return *this;
    }
    return bind(*text);
  }
  Statement& bind_blob(const std::string& bytes) {
    // An empty string still has a non-null data pointer, so it is stored as a zero-length blob and
    // satisfies the NOT NULL on body.
    check(sqlite3_bind_blob64(stmt_, ++index_, bytes.data(), bytes.size(), SQLITE_TRANSIENT));
    return *this;
  }
  // True while there is a row to read.
  bool step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(db_, "step");
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  std::string text(int column) const {
    // Reads text and blob columns alike, by length, so embedded zero bytes survive. SQLite returns
    // a null pointer for NULL and for a zero-length blob, and both become an empty string.
    const auto* data = sqlite3_column_blob(stmt_, column);
    const auto size = static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column));
    return data ? std::string(static_cast<const char*>(data), size) : std::string();
  }

 private:
  void check(int rc) const {
    if (rc != SQLITE_OK) fail(db_, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  // SQLite numbers parameters from 1. Each bind increments this first, so the first call fills
  // parameter 1 and the order of calls must follow the placeholders.
  int index_ = 0;
};

void exec(sqlite3* db, std::string_view sql) {
  char* message = nullptr;
  // sqlite3_exec needs a terminated string, which a string_view doesn't promise, hence the copy.
  // It runs the statements in turn and stops at the first error.
  if (sqlite3_exec(db, std::string(sql).c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : "unknown error";
    sqlite3_free(message);
    throw StoreError("SQLite: " + text);
  }
}

}  // namespace

SqliteStore::SqliteStore(const std::filesystem::path& file) {
  // NOMUTEX turns off SQLite's own locking of the connection, so every use of db_ after
  // construction has to hold mutex_.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(file.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle. Its message must be read before the close, and
    // closing a null handle does nothing.
    std::string text = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StoreError("Couldn't open " + file.string() + ": " + text);
  }
  // Set before the schema runs, so that a lock held by another connection is waited for, up to 5
  // seconds, there too.
  sqlite3_busy_timeout(db_, 5000);
  try {
    exec(db_, kSchema);
  } catch (...) {
    // The destructor doesn't run when a constructor throws, so the handle is closed here.
    sqlite3_close(db_);
    throw;
  }
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

std::int64_t SqliteStore::upsert_account(const std::string& provider, const std::string& subject,
                                         const std::optional<std::string>& email) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_,
                 "INSERT INTO accounts (provider, subject, email) VALUES (?, ?, ?) "
                 "ON CONFLICT (provider, subject) DO UPDATE SET email = excluded.email RETURNING id");
  stmt.bind(provider).bind(subject).bind(email);
  // RETURNING yields the id for a fresh insert and for an update alike. A null email overwrites a
  // stored one.
  if (!stmt.step()) throw StoreError("the account was not stored");
  return stmt.integer(0);
}

void SqliteStore::add_session(const std::string& token_hash, std::int64_t account_id, const std::string& device_name,
                              std::int64_t expires_at) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "INSERT INTO sessions (token_hash, account_id, device_name, expires_at) VALUES (?, ?, ?, ?)");
  // A token hash already present, or an account id that doesn't exist, breaks a constraint and
  // makes step() throw.
  stmt.bind(token_hash).bind(account_id).bind(device_name).bind(expires_at).step();
}

std::optional<Session> SqliteStore::find_session(const std::string& token_hash) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "SELECT account_id, device_name, expires_at FROM sessions WHERE token_hash = ?");
  stmt.bind(token_hash);
  if (!stmt.step()) return std::nullopt;
  // The expiry time is handed back without being compared to any clock, so an expired row is
  // returned like any other.
  return Session{stmt.integer(0), stmt.text(1), stmt.integer(2)};
}

void SqliteStore::remove_session(const std::string& token_hash) {
  std::lock_guard lock(mutex_);
  Statement(db_, "DELETE FROM sessions WHERE token_hash = ?").bind(token_hash).step();
}

void SqliteStore::remove_account(std::int64_t account_id) {
  std::lock_guard lock(mutex_);
  // Stays outside the try block: if it fails, no transaction is open and there is nothing to roll
  // back.
  exec(db_, "BEGIN IMMEDIATE");
  try {
    Statement(db_, "DELETE FROM vaults WHERE account_id = ?").bind(account_id).step();
    Statement(db_, "DELETE FROM sessions WHERE account_id = ?").bind(account_id).step();
    Statement(db_, "DELETE FROM accounts WHERE id = ?").bind(account_id).step();
    exec(db_, "COMMIT");
  } catch (...) {
    // Called directly because exec() could throw and replace the original error. Without the
    // rollback the shared connection would stay inside the transaction and the next BEGIN would
    // fail.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The caller must hold mutex_. It isn't recursive, so put_vault calls this instead of vault_head.
std::optional<VaultHead> SqliteStore::vault_head_locked(std::int64_t account_id) {
  Statement stmt(db_, "SELECT version, updated_by FROM vaults WHERE account_id = ?");
  stmt.bind(account_id);
  if (!stmt.step()) return std::nullopt;
  return VaultHead{stmt.integer(0), stmt.text(1)};
}

std::optional<VaultHead> SqliteStore::vault_head(std::int64_t account_id) {
  std::lock_guard lock(mutex_);
  return vault_head_locked(account_id);
}

std::optional<VaultCopy> SqliteStore::vault(std::int64_t account_id) {
  std::lock_guard lock(mutex_);
  Statement stmt(db_, "SELECT version, updated_by, encryption, body FROM vaults WHERE account_id = ?");
  stmt.bind(account_id);
  if (!stmt.step()) return std::nullopt;
  return VaultCopy{{stmt.integer(0), stmt.text(1)}, stmt.text(2), stmt.text(3)};
}

PutOutcome SqliteStore::put_vault(std::int64_t account_id, const VaultWrite& write) {
  std::lock_guard lock(mutex_);
  // The version check is part of the write itself: an insert that yields to an existing row, or
  // an update of the row holding exactly the expected version.
  if (write.expected_version == 0) {
    Statement stmt(db_,
                   "INSERT INTO vaults (account_id, version, encryption, updated_by, updated_at, body) "
                   "VALUES (?, 1, ?, ?, ?, ?) ON CONFLICT (account_id) DO NOTHING");
    stmt.bind(account_id).bind(write.encryption).bind(write.updated_by).bind(write.at).bind_blob(write.body).step();
  } else {
    Statement stmt(db_,
                   "UPDATE vaults SET version = version + 1, encryption = ?, updated_by = ?, updated_at = ?, body = ? "
                   "WHERE account_id = ? AND version = ?");
    stmt.bind(write.encryption).bind(write.updated_by).bind(write.at).bind_blob(write.body).bind(account_id);
    stmt.bind(write.expected_version).step();
  }
  // With version 3 held, expecting 3 changes one row and reports version 4; expecting 2 changes
  // none and reports 3. The count belongs to the connection's last write, so it must be read under
  // the same lock.
  const bool stored = sqlite3_changes(db_) == 1;
  return PutOutcome{stored, vault_head_locked(account_id).value_or(VaultHead{})};
}

}  // namespace orvane::cloud
