/*
 * Builds the record a secret is stored under, checks names and values against the size limits, and
 * words the failures. The functions hold no state and never touch the storage, so a caller can
 * reject bad input before a backend is involved.
 */
#include "credentials/credential_entry.hpp"

namespace orvane::credentials {

Failure no_entry() { return {FailureKind::NoEntry, "No matching entry found in secure storage"}; }

Failure no_storage_access(std::string_view os_text) {
  return {FailureKind::NoStorageAccess, "Couldn't access platform secure storage: " + std::string(os_text)};
}

Failure platform_failure(std::string_view os_text) {
  return {FailureKind::PlatformFailure, "Platform secure storage failure: " + std::string(os_text)};
}

Failure bad_encoding() { return {FailureKind::BadEncoding, "Data is not UTF-8 encoded"}; }

Failure too_long(std::string_view attribute, std::size_t limit) {
  return {FailureKind::TooLong, "Attribute '" + std::string(attribute) + "' is longer than platform limit of " +
                                    std::to_string(limit) + " chars"};
}

Failure invalid(std::string_view attribute, std::string_view reason) {
  return {FailureKind::Invalid, "Attribute " + std::string(attribute) + " is invalid: " + std::string(reason)};
}

Outcome<Entry> form_entry(std::string_view service, std::string_view account) {
  // Account "AB12CD" with service "Orvane SSH" gives the target "AB12CD.Orvane SSH".
  Entry entry{std::string(service), std::string(account), std::string(account) + "." + std::string(service),
              std::string(account), std::string(kEntryComment)};
  // The first limit broken decides the failure: an account of 40000 bytes is reported as "user",
  // although the target is too long as well. Exactly 513 bytes still pass.
  if (entry.user.size() > kMaxUserBytes) return std::unexpected(too_long("user", kMaxUserBytes));
  if (entry.target.empty()) return std::unexpected(invalid("target", "cannot be empty"));
  // With a 513-byte account and the dot, the service may take up to 32253 bytes.
  if (entry.target.size() > kMaxTargetBytes) return std::unexpected(too_long("target", kMaxTargetBytes));
  // The target alias is always empty.
  if (entry.comment.size() > kMaxComment) return std::unexpected(too_long("comment", kMaxComment));
  return entry;
}

Outcome<void> check_blob_size(std::size_t bytes) {
  if (bytes > kMaxBlobBytes) return std::unexpected(too_long("secret", kMaxBlobBytes));
  return {};
}

// Counts UTF-16 units, not characters: one outside the basic plane, such as an emoji, counts as
// two. The failure gives the limit in bytes, 1280 * 2 = 2560.
Outcome<void> check_text_units(std::size_t utf16_units) {
  if (utf16_units > kMaxTextUnits) return std::unexpected(too_long("password encoded as UTF-16", kMaxBlobBytes));
  return {};
}

std::string windows_code_text(std::uint32_t code) {
  switch (code) {
    case 1312: return "Windows ERROR_NO_SUCH_LOGON_SESSION";
    case 1168: return "Windows ERROR_NOT_FOUND";
    case 2202: return "Windows ERROR_BAD_USERNAME";
    case 1004: return "Windows ERROR_INVALID_FLAGS";
    case 87: return "Windows ERROR_INVALID_PARAMETER";
    default: return "Windows error code " + std::to_string(code);
  }
}

// Code 1168 gets its own kind so that absence can be told from a real failure. A code without a
// name keeps its number: 5 gives "Platform secure storage failure: Windows error code 5".
Failure windows_failure(std::uint32_t code) {
  if (code == 1168) return no_entry();
  if (code == 1312) return no_storage_access(windows_code_text(code));
  return platform_failure(windows_code_text(code));
}

}  // namespace orvane::credentials
