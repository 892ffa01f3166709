/*
 * Stores accounts, sessions and vaults in three tables. Each public method takes one pooled
 * connection through a Lease, runs its statements with run() and turns rows into plain structs. A
 * Lease returns its connection on every way out, including exceptions, and release() tidies it
 * first, so a method can throw in the middle of a transaction. The mutex guards the idle list; a
 * borrowed connection belongs to one caller until it comes back. Failed statements surface as
 * StoreError, while a lookup that finds no row gives an empty optional.
 */
#include "postgres_store.hpp"

#include <endian.h>
#include <libpq-fe.h>

#include <cstring>
#include <memory>
#include <string_view>

namespace orvane::cloud {
namespace {

// Sent as one string by the constructor. The advisory lock makes servers that start together take
// turns, since concurrent CREATE TABLE IF NOT EXISTS statements can collide, and COMMIT releases
// it. The SET silences the notices about tables that already exist.
constexpr const char* kSchema = R"sql(
SET client_min_messages = warning;
BEGIN;
SELECT pg_advisory_xact_lock(727361);
CREATE TABLE IF NOT EXISTS accounts (
  id BIGSERIAL PRIMARY KEY,
  provider TEXT NOT NULL,
  subject TEXT NOT NULL,
  email TEXT,
  UNIQUE (provider, subject)
);
CREATE TABLE IF NOT EXISTS sessions (
  token_hash TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
  device_name TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE INDEX IF NOT EXISTS sessions_account ON sessions(account_id);
CREATE TABLE IF NOT EXISTS vaults (
  account_id BIGINT PRIMARY KEY REFERENCES accounts(id) ON DELETE CASCADE,
  version BIGINT NOT NULL,
  encryption TEXT NOT NULL,
  updated_by TEXT NOT NULL,
  updated_at BIGINT NOT NULL,
  body BYTEA NOT NULL
);
COMMIT;
)sql";

struct ResultFree {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultFree>;

// One statement parameter: text, binary bytes or NULL.
struct Param {
  std::string value;
  bool binary = false;
  bool null = false;
};
Param text(std::string value) { return {std::move(value), false, false}; }
Param text(std::int64_t value) { return {std::to_string(value), false, false}; }
Param text(const std::optional<std::string>& value) { return value ? text(*value) : Param{"", false, true}; }
Param bytes(std::string value) { return {std::move(value), true, false}; }

// Runs one parameterised statement; results come as text unless `binary_result`.
Result run(PGconn* connection, const char* sql, const std::vector<Param>& params, bool binary_result = false) {
  // These arrays point into params, which stays alive through the call. Parameter types are left
  // to the server (the nullptr below), so a number sent as text is read as BIGINT where the column
  // asks for it.
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  for (const auto& param : params) {
    values.push_back(param.null ? nullptr : param.value.data());
    // libpq uses the length only for binary parameters; a text value ends at its first zero byte,
    // which is why the vault body goes through bytes().
    lengths.push_back(static_cast<int>(param.value.size()));
    formats.push_back(param.binary ? 1 : 0);
  }
  Result result(PQexecParams(connection, sql, static_cast<int>(params.size()), nullptr, values.data(), lengths.data(),
                             formats.data(), binary_result ? 1 : 0));
  const auto status = result ? PQresultStatus(result.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    throw StoreError(std::string("PostgreSQL: ") + PQerrorMessage(connection));
  }
  return result;
}

std::string cell(const Result& result, int row, int column) {
  // The explicit length keeps zero bytes in a binary value. SQL NULL comes out as an empty string.
  return {PQgetvalue(result.get(), row, column), static_cast<std::size_t>(PQgetlength(result.get(), row, column))};
}
// For text results only; in a binary result the same column holds raw bytes and needs binary_int8.
std::int64_t integer_cell(const Result& result, int row, int column) { return std::stoll(cell(result, row, column)); }
// An int8 column of a binary result: eight bytes, most significant first.
std::int64_t binary_int8(const Result& result, int row, int column) {
  std::uint64_t big = 0;
  if (PQgetlength(result.get(), row, column) != 8) throw StoreError("PostgreSQL: unexpected integer width");
  std::memcpy(&big, PQgetvalue(result.get(), row, column), 8);
  return static_cast<std::int64_t>(be64toh(big));
}

}  // namespace

// A connection borrowed from the pool for one call; a connection that broke is reset on return.
class PostgresStore::Lease {
 public:
  explicit Lease(PostgresStore& store) : store_(store), connection_(store.acquire()) {}
  ~Lease() { store_.release(connection_); }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  PGconn* get() const { return connection_; }

 private:
  PostgresStore& store_;
  PGconn* connection_;
};

PostgresStore::PostgresStore(const std::string& conninfo, std::size_t connections) {
  // Zero is raised to one, because acquire() would otherwise wait forever.
  for (std::size_t i = 0; i < std::max<std::size_t>(connections, 1); ++i) {
    PGconn* connection = PQconnectdb(conninfo.c_str());
    // Recorded before the status check, because libpq hands out an object even for a failed
    // connection and it must be closed too.
    all_.push_back(connection);
    if (PQstatus(connection) != CONNECTION_OK) {
      // Copied first, since PQfinish frees the text. The destructor doesn't run when a constructor
      // throws, so the connections are closed here by hand.
      const std::string message = PQerrorMessage(connection);
      for (PGconn* c : all_) PQfinish(c);
      throw StoreError("Couldn't connect to PostgreSQL: " + message);
    }
    idle_.push_back(connection);
  }
  Result schema(PQexec(all_.front(), kSchema));
  if (!schema || PQresultStatus(schema.get()) != PGRES_COMMAND_OK) {
    const std::string message = PQerrorMessage(all_.front());
    for (PGconn* c : all_) PQfinish(c);
    throw StoreError("Couldn't create the tables: " + message);
  }
}

PostgresStore::~PostgresStore() {
  for (PGconn* connection : all_) PQfinish(connection);
}

// Waits without a time limit while no connection is idle. A method that holds a Lease must not
// take a second one: with a pool of one it would wait for itself.
PGconn* PostgresStore::acquire() {
  std::unique_lock lock(mutex_);
  returned_.wait(lock, [&] { return !idle_.empty(); });
  PGconn* connection = idle_.back();
  idle_.pop_back();
  return connection;
}

void PostgresStore::release(PGconn* connection) {
  // Leave no transaction open on a connection that goes back to the pool.
  if (PQstatus(connection) != CONNECTION_OK) {
    PQreset(connection);
  } else if (PQtransactionStatus(connection) != PQTRANS_IDLE) {
    Result(PQexec(connection, "ROLLBACK"));
  }
  {
    // The reset or rollback above talks to the server, so it runs before the lock is taken and
    // other callers aren't held up.
    std::lock_guard lock(mutex_);
    idle_.push_back(connection);
  }
  returned_.notify_one();
}

std::int64_t PostgresStore::upsert_account(const std::string& provider, const std::string& subject,
                                           const std::optional<std::string>& email) {
  Lease lease(*this);
  // DO UPDATE makes RETURNING give the id of an existing account as well; DO NOTHING would return
  // no row. The email is overwritten each time, with NULL when none is given.
  const auto result = run(lease.get(),
                          "INSERT INTO accounts (provider, subject, email) VALUES ($1, $2, $3) "
                          "ON CONFLICT (provider, subject) DO UPDATE SET email = excluded.email RETURNING id",
                          {text(provider), text(subject), text(email)});
  if (PQntuples(result.get()) != 1) throw StoreError("the account was not stored");
  return integer_cell(result, 0, 0);
}

void PostgresStore::add_session(const std::string& token_hash, std::int64_t account_id, const std::string& device_name,
                                std::int64_t expires_at) {
  Lease lease(*this);
  run(lease.get(), "INSERT INTO sessions (token_hash, account_id, device_name, expires_at) VALUES ($1, $2, $3, $4)",
      {text(token_hash), text(account_id), text(device_name), text(expires_at)});
}

// Expiry isn't compared here: an expired row is returned with its expires_at, and the caller has
// to check it.
std::optional<Session> PostgresStore::find_session(const std::string& token_hash) {
  Lease lease(*this);
  const auto result = run(lease.get(), "SELECT account_id, device_name, expires_at FROM sessions WHERE token_hash = $1",
                          {text(token_hash)});
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return Session{integer_cell(result, 0, 0), cell(result, 0, 1), integer_cell(result, 0, 2)};
}

void PostgresStore::remove_session(const std::string& token_hash) {
  Lease lease(*this);
  run(lease.get(), "DELETE FROM sessions WHERE token_hash = $1", {text(token_hash)});
}

void PostgresStore::remove_account(std::int64_t account_id) {
  Lease lease(*this);
  // The three deletes take effect together. If one throws, COMMIT is never sent and the Lease
  // rolls the transaction back on return.
  run(lease.get(), "BEGIN", {});
  run(lease.get(), "DELETE FROM vaults WHERE account_id = $1", {text(account_id)});
  run(lease.get(), "DELETE FROM sessions WHERE account_id = $1", {text(account_id)});
  run(lease.get(), "DELETE FROM accounts WHERE id = $1", {text(account_id)});
  run(lease.get(), "COMMIT", {});
}

std::optional<VaultHead> PostgresStore::vault_head(std::int64_t account_id) {
  Lease lease(*this);
  const auto result =
      run(lease.get(), "SELECT version, updated_by FROM vaults WHERE account_id = $1", {text(account_id)});
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return VaultHead{integer_cell(result, 0, 0), cell(result, 0, 1)};
}

std::optional<VaultCopy> PostgresStore::vault(std::int64_t account_id) {
  Lease lease(*this);
  // Binary results carry the body as raw bytes instead of an escaped text form. The flag covers
  // all columns, so version needs binary_int8, while TEXT columns read the same either way.
  const auto result = run(lease.get(), "SELECT version, updated_by, encryption, body FROM vaults WHERE account_id = $1",
                          {text(account_id)}, true);
  if (PQntuples(result.get()) == 0) return std::nullopt;
  return VaultCopy{{binary_int8(result, 0, 0), cell(result, 0, 1)}, cell(result, 0, 2), cell(result, 0, 3)};
}

// Expected version 0 means no vault yet: it inserts version 1, or nothing if a row exists. Any
// other value is matched exactly, so expecting 4 updates only a row at version 4 and returns 5.
PutOutcome PostgresStore::put_vault(std::int64_t account_id, const VaultWrite& write) {
  Lease lease(*this);
  // Under READ COMMITTED a second UPDATE of the same row waits for the first and then sees its new
  // version, so exactly one of two uploads with the same expected version matches.
  const auto result =
      write.expected_version == 0
          ? run(lease.get(),
                "INSERT INTO vaults (account_id, version, encryption, updated_by, updated_at, body) "
                "VALUES ($1, 1, $2, $3, $4, $5) ON CONFLICT (account_id) DO NOTHING RETURNING version, updated_by",
                {text(account_id), text(write.encryption), text(write.updated_by), text(write.at), bytes(write.body)})
          : run(lease.get(),
                "UPDATE vaults SET version = version + 1, encryption = $1, updated_by = $2, updated_at = $3, body = $4 "
                "WHERE account_id = $5 AND version = $6 RETURNING version, updated_by",
                {text(write.encryption), text(write.updated_by), text(write.at), bytes(write.body), text(account_id),
                 text(write.expected_version)});
  // One returned row means the write happened, with the new version in it. No row means a
  // conflict, and the query below fetches the version that is stored instead.
  if (PQntuples(result.get()) == 1) return PutOutcome{true, {integer_cell(result, 0, 0), cell(result, 0, 1)}};
  const auto current =
      run(lease.get(), "SELECT version, updated_by FROM vaults WHERE account_id = $1", {text(account_id)});
  if (PQntuples(current.get()) == 0) return PutOutcome{false, {}};
  return PutOutcome{false, {integer_cell(current, 0, 0), cell(current, 0, 1)}};
}

}  // namespace orvane::cloud
