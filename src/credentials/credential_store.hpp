#pragma once
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "credentials/backend.hpp"
#include "credentials/entry_locks.hpp"

namespace orvane::credentials {

// Service names of the entries the program keeps.
inline constexpr std::string_view kSshService = "Orvane SSH";
inline constexpr std::string_view kVaultKeyService = "Orvane SSH Vault";
inline constexpr std::string_view kVaultKeyAccount = "vault-key";
inline constexpr std::string_view kAiService = "Orvane AI";
inline constexpr std::string_view kCloudService = "Orvane Cloud";
inline constexpr std::string_view kCloudAccount = "session";

// How messages to the user name the platform's secure storage.
inline constexpr std::string_view kStorageName = "your keyring";

// The one module that addresses, writes, reads and deletes secrets. Its only state is one lock
// per entry in use: calls for the same entry run one after the other, in the order they take
// it. Safe to use from any thread; every call may wait for the keyring (never call it on the
// UI thread).
class CredentialStore {
 public:
  explicit CredentialStore(Backend& backend) : backend_(backend) {}

  // Primitive operations. Each forms the entry (checking its limits) before reaching the backend.
  // Text values are stored as UTF-16LE without a terminator; byte values as they are. Absence is
  // an answer (nothing, or false for erase); a failure means the keyring could not be asked.
  Outcome<void> write_text(std::string_view service, std::string_view account, std::string_view text);
  Outcome<void> write_bytes(std::string_view service, std::string_view account, std::span<const std::uint8_t> bytes);
  // BadEncoding when the stored bytes are not UTF-16LE text.
  Outcome<std::optional<SecretText>> lookup_text(std::string_view service, std::string_view account);
  Outcome<std::optional<SecretBytes>> lookup_bytes(std::string_view service, std::string_view account);
  // True when an entry was removed, false when there was none.
  Outcome<bool> erase(std::string_view service, std::string_view account);

  // Removes the entry if there is one (a name that cannot be formed holds nothing). A failure
  // means the entry may still be there.
  Outcome<void> forget_secret(std::string_view service, std::string_view account);
  // A non-empty secret is written ("Your keyring is not available." when the entry cannot be
  // formed, "Couldn't save to your keyring: {error}" when the write fails); an empty one deletes
  // the entry: none being there is fine, a failed delete is "Couldn't delete from your keyring:
  // {error}" (the old secret may still be stored).
  std::expected<void, std::string> store_secret(std::string_view service, std::string_view account,
                                                std::string_view secret);
  // Whether a value of any length (the empty one included) is stored; "Couldn't read from your
  // keyring: {error}" when the keyring cannot say.
  std::expected<bool, std::string> secret_exists(std::string_view service, std::string_view account);

 private:
  Backend& backend_;
  EntryLocks locks_;
};

// Connection ids as account names of "Orvane SSH" entries: full Unicode upper-case mapping,
// independent of the user's locale (ICU root locale). Invalid UTF-8 is returned unchanged.
std::string upper_case_id(std::string_view id);

}  // namespace orvane::credentials
