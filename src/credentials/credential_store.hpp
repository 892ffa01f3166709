#pragma once
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "credentials/backend.hpp"

namespace orvane::credentials {

// Service names of the entries the program keeps.
inline constexpr std::string_view kSshService = "Orvane SSH";
inline constexpr std::string_view kVaultKeyService = "Orvane SSH Vault";
inline constexpr std::string_view kVaultKeyAccount = "vault-key";
inline constexpr std::string_view kAiService = "Orvane AI";
inline constexpr std::string_view kCloudService = "Orvane Cloud";
inline constexpr std::string_view kCloudAccount = "session";

// The one module that addresses, writes, reads and deletes secrets. Stateless apart from its
// backend; safe to use from any thread.
class CredentialStore {
 public:
  explicit CredentialStore(Backend& backend) : backend_(backend) {}

  // Primitive operations. Each forms the entry (checking its limits) before reaching the backend.
  // Text values are stored as UTF-16LE without a terminator; byte values as they are.
  Outcome<void> write_text(std::string_view service, std::string_view account, std::string_view text);
  Outcome<void> write_bytes(std::string_view service, std::string_view account, std::span<const std::uint8_t> bytes);
  Outcome<SecretText> read_text(std::string_view service, std::string_view account);
  Outcome<SecretBytes> read_bytes(std::string_view service, std::string_view account);
  Outcome<void> delete_entry(std::string_view service, std::string_view account);

  // A non-empty secret is written ("Credential Manager is not available." when the entry cannot
  // be formed, "Couldn't save to Credential Manager: {error}" when the write fails); an empty one
  // deletes the entry, ignoring every failure.
  std::expected<void, std::string> store_secret(std::string_view service, std::string_view account,
                                                std::string_view secret);
  // True when a value of any length (the empty one included) is stored; any failure gives false.
  bool has_secret(std::string_view service, std::string_view account);
  // The stored text; any failure gives nothing.
  std::optional<SecretText> read_secret_text(std::string_view service, std::string_view account);

 private:
  Backend& backend_;
};

// Connection ids as account names of "Orvane SSH" entries: full Unicode upper-case mapping,
// independent of the user's locale (ICU root locale). Invalid UTF-8 is returned unchanged.
std::string upper_case_id(std::string_view id);

}  // namespace orvane::credentials
