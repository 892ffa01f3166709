#include "credentials/credential_store.hpp"

#include "credentials/utf16_secret.hpp"

namespace orvane::credentials {

Outcome<void> CredentialStore::write_text(std::string_view service, std::string_view account, std::string_view text) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  if (auto ok = check_text_units(utf16_units(text)); !ok) return ok;
  SecretBytes blob = encode_utf16le(text);
  return backend_.write(*entry, blob.span());
}

Outcome<void> CredentialStore::write_bytes(std::string_view service, std::string_view account,
                                           std::span<const std::uint8_t> bytes) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  if (auto ok = check_blob_size(bytes.size()); !ok) return ok;
  // The backend gets a copy the store owns, so that it is zeroed here once written.
  SecretBytes blob(bytes);
  return backend_.write(*entry, blob.span());
}

Outcome<SecretText> CredentialStore::read_text(std::string_view service, std::string_view account) {
  auto blob = read_bytes(service, account);
  if (!blob) return std::unexpected(blob.error());
  return decode_utf16le(blob->span());
}

Outcome<SecretBytes> CredentialStore::read_bytes(std::string_view service, std::string_view account) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  return backend_.read(*entry);
}

Outcome<void> CredentialStore::delete_entry(std::string_view service, std::string_view account) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  return backend_.remove(*entry);
}

std::expected<void, std::string> CredentialStore::store_secret(std::string_view service, std::string_view account,
                                                               std::string_view secret) {
  if (secret.empty()) {
    (void)delete_entry(service, account);
    return {};
  }
  if (!form_entry(service, account)) return std::unexpected(std::string("Credential Manager is not available."));
  if (auto ok = write_text(service, account, secret); !ok)
    return std::unexpected("Couldn't save to Credential Manager: " + ok.error().text);
  return {};
}

bool CredentialStore::has_secret(std::string_view service, std::string_view account) {
  return read_bytes(service, account).has_value();
}

std::optional<SecretText> CredentialStore::read_secret_text(std::string_view service, std::string_view account) {
  auto text = read_text(service, account);
  if (!text) return std::nullopt;
  return std::move(*text);
}

}  // namespace orvane::credentials
