#pragma once
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "credentials/secret_buffer.hpp"
#include "credentials/vault_key_store.hpp"
#include "lib/bridge/json.hpp"
#include "vault/connection.hpp"
#include "vault/vault_file.hpp"

namespace orvane::vault {

enum class VaultMode { Open, Locked, Unlocked };
std::string_view mode_text(VaultMode mode);

// Texts the vault answers with.
inline constexpr std::string_view kUnlockFirst = "Unlock the vault first.";
inline constexpr std::string_view kBadConnection = "A connection needs a host and a port between 1 and 65535.";
inline constexpr std::string_view kWrongPassphrase = "The passphrase is wrong.";
inline constexpr std::string_view kDamaged = "The encrypted vault is damaged or was tampered with.";
inline constexpr std::string_view kEmptyPassphrase = "The passphrase can't be empty.";
inline constexpr std::string_view kUnsupportedMethod =
    "The connections file is encrypted with a method this version doesn't support.";
inline constexpr std::string_view kReadErrorPrefix = "Couldn't read the saved connections: ";
inline constexpr std::string_view kWriteErrorPrefix = "Couldn't save the connections: ";

// Replaces a file whole (the atomic writer; tests inject one that fails).
using FileWriter =
    std::function<std::expected<void, std::string>(const std::filesystem::path&, std::span<const std::uint8_t>)>;
FileWriter atomic_file_writer();

// The vault's state and every operation on it. Not thread-safe: VaultStore holds it behind its
// lock, and every method here runs with that lock held.
//
// Each change writes the file first and touches memory and the keyring only once the file holds
// the new state: a failed write leaves memory, keyring and file as they were (the snapshot's
// error shows the write problem). A keyring step that fails after the write fails the call with
// a text that says what did change; the caller then announces the new state all the same.
class VaultState {
 public:
  // `path` is asked for the file's location on every use (the data directory may change).
  VaultState(credentials::VaultKeyStore& keys, std::function<std::filesystem::path()> path,
             FileWriter writer = atomic_file_writer());

  // Reads the file once per process (a failed read is not retried).
  void ensure_loaded();
  // The VaultSnapshot {state, encrypted, connections, error}, reading the file first if needed.
  Json snapshot();
  // Stores the current state in the file (nothing while locked); sealed while a key is held.
  std::expected<void, std::string> write();
  // The connection whose id equals `id` ASCII case-insensitively.
  Connection* find(std::string_view id);

  // vault_save: the connection as saved (final id, trimmed host and user).
  std::expected<Connection, std::string> save(Connection connection);
  // vault_delete: removes every connection with this id (ASCII case-insensitive), then writes.
  std::expected<void, std::string> remove(std::string_view id);

  std::expected<void, std::string> unlock(std::string_view passphrase);
  // Locks even when the keyring cannot forget the key; the error then says so.
  std::expected<void, std::string> lock();
  std::expected<void, std::string> set_passphrase(std::string_view passphrase);
  std::expected<void, std::string> remove_encryption();
  // Replaces connections.json with a downloaded encrypted vault file, byte for byte, and reloads:
  // unlocked when the held or remembered key opens it, else locked. The caller announces.
  std::expected<void, std::string> apply_replacement(std::span<const std::uint8_t> bytes);

  VaultMode mode() const { return mode_; }
  bool loaded() const { return loaded_; }
  bool has_envelope() const { return envelope_.has_value(); }
  std::size_t connection_count() const { return connections_.size(); }
  const std::vector<Connection>& connections() const { return connections_; }
  const std::optional<std::string>& error() const { return error_; }
  std::filesystem::path path() const { return path_(); }

 private:
  void open_encrypted(Envelope envelope);
  std::expected<void, std::string> replace_file(std::span<const std::uint8_t> bytes);
  // Writes the file holding `list`: sealed with `key` under `envelope` when both are given, plain
  // otherwise. Returns the envelope as written (with its fresh ciphertext) when sealed. Sets the
  // error on failure and clears it on success; changes nothing else.
  std::expected<std::optional<Envelope>, std::string> persist(const std::vector<Connection>& list,
                                                              std::optional<Envelope> envelope,
                                                              const std::optional<credentials::SecretBytes>& key);

  credentials::VaultKeyStore& keys_;
  std::function<std::filesystem::path()> path_;
  FileWriter writer_;
  std::vector<Connection> connections_;
  std::optional<Envelope> envelope_;
  std::optional<std::string> error_;
  std::optional<credentials::SecretBytes> key_;
  bool loaded_ = false;
  VaultMode mode_ = VaultMode::Open;
  // The file on disk could not be read (damaged, truncated, unsupported method): before it is
  // replaced, its bytes are copied aside so the content is never lost silently.
  bool keep_aside_before_write_ = false;
};

// Copies an unreadable connections file next to it as "connections.unreadable-<UTC time>.json"
// and returns the copy's path.
std::expected<std::filesystem::path, std::string> keep_aside(const std::filesystem::path& file);

}  // namespace orvane::vault
