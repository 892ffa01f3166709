/*
 * Carries each secret operation from a service and account name to the backend. The primitive
 * calls form the entry, check the value's size when writing, take the lock of that entry and only
 * then call the backend. The calls meant for commands are built on these and turn failures into
 * messages for the user.
 */
#include "credentials/credential_store.hpp"

#include "credentials/utf16_secret.hpp"

namespace orvane::credentials {

namespace {

// The prefix must end with a space, as in "Couldn't save to " followed by "your keyring: " and the
// failure text.
std::string storage_error(std::string_view prefix, const Failure& failure) {
  return std::string(prefix) + std::string(kStorageName) + ": " + failure.text;
}

}  // namespace

Outcome<void> CredentialStore::write_text(std::string_view service, std::string_view account, std::string_view text) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  // Checked before encoding, so text that is too long is never converted and never waits for the
  // lock.
  if (auto ok = check_text_units(utf16_units(text)); !ok) return ok;
  SecretBytes blob = encode_utf16le(text);
  // The lock is keyed by target, which alone identifies an entry, and is held until the backend
  // call has returned.
  auto held = locks_.hold(entry->target);
  return backend_.write(*entry, blob.span());
}

Outcome<void> CredentialStore::write_bytes(std::string_view service, std::string_view account,
                                           std::span<const std::uint8_t> bytes) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  if (auto ok = check_blob_size(bytes.size()); !ok) return ok;
  // The backend gets a copy the store owns, so that it is zeroed here once written.
  SecretBytes blob(bytes);
  auto held = locks_.hold(entry->target);
  return backend_.write(*entry, blob.span());
}

// Reads through `lookup_bytes`, so the entry's lock is already released when decoding starts.
Outcome<std::optional<SecretText>> CredentialStore::lookup_text(std::string_view service, std::string_view account) {
  auto blob = lookup_bytes(service, account);
  if (!blob) return std::unexpected(blob.error());
  // The outer result says whether the read worked, the inner one whether an entry exists.
  if (!*blob) return std::optional<SecretText>();
  auto text = decode_utf16le((*blob)->span());
  if (!text) return std::unexpected(text.error());
  return std::optional<SecretText>(std::move(*text));
}

Outcome<std::optional<SecretBytes>> CredentialStore::lookup_bytes(std::string_view service, std::string_view account) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  auto held = locks_.hold(entry->target);
  return backend_.read(*entry);
}

Outcome<bool> CredentialStore::erase(std::string_view service, std::string_view account) {
  auto entry = form_entry(service, account);
  if (!entry) return std::unexpected(entry.error());
  auto held = locks_.hold(entry->target);
  return backend_.remove(*entry);
}

Outcome<void> CredentialStore::forget_secret(std::string_view service, std::string_view account) {
  // Calling `erase` alone would report such a name as a failure.
  if (!form_entry(service, account)) return {};
  auto removed = erase(service, account);
  if (!removed) return std::unexpected(removed.error());
  return {};
}

std::expected<void, std::string> CredentialStore::store_secret(std::string_view service, std::string_view account,
                                                               std::string_view secret) {
  // Tested before the name, so an empty secret succeeds even for a name that cannot be formed.
  if (secret.empty()) {
    if (auto removed = forget_secret(service, account); !removed)
      return std::unexpected(storage_error("Couldn't delete from ", removed.error()));
    return {};
  }
  // Checked here so that the user gets this fixed text and not the name limit's own. Failures left
  // for `write_text` concern the value's length or the backend.
  if (!form_entry(service, account)) return std::unexpected(std::string("Your keyring is not available."));
  if (auto ok = write_text(service, account, secret); !ok)
    return std::unexpected(storage_error("Couldn't save to ", ok.error()));
  return {};
}

std::expected<bool, std::string> CredentialStore::secret_exists(std::string_view service, std::string_view account) {
  // Reads the value without decoding it, so stored bytes that are not valid text still count as
  // existing.
  auto blob = lookup_bytes(service, account);
  if (!blob) return std::unexpected(storage_error("Couldn't read from ", blob.error()));
  return blob->has_value();
}

}  // namespace orvane::credentials
