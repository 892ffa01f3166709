#pragma once
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace orvane::credentials {

// Why a credential operation failed. Only the texts of write failures reach the user.
enum class FailureKind { NoEntry, NoStorageAccess, PlatformFailure, BadEncoding, TooLong, Invalid };

struct Failure {
  FailureKind kind;
  std::string text;
  bool operator==(const Failure&) const = default;
};

template <typename T>
using Outcome = std::expected<T, Failure>;

// The record one secret is stored under. Only `target` identifies it; `user` and `comment` are
// informative. The same record is written on every platform.
struct Entry {
  std::string service;
  std::string account;
  std::string target;   // account + "." + service
  std::string user;     // the account name
  std::string comment;  // fixed descriptive text
};

inline constexpr std::string_view kEntryComment = "Orvane secret";

// Limits, counted in UTF-8 bytes for names.
inline constexpr std::size_t kMaxUserBytes = 513;
inline constexpr std::size_t kMaxTargetBytes = 32767;
inline constexpr std::size_t kMaxTargetAlias = 256;
inline constexpr std::size_t kMaxComment = 256;
inline constexpr std::size_t kMaxBlobBytes = 2560;
inline constexpr std::size_t kMaxTextUnits = 1280;  // UTF-16 code units

// Forms the record for (service, account), checking the name limits in their fixed order.
Outcome<Entry> form_entry(std::string_view service, std::string_view account);

// The value limits, checked before any write.
Outcome<void> check_blob_size(std::size_t bytes);
Outcome<void> check_text_units(std::size_t utf16_units);

// Failure texts.
Failure no_entry();
Failure no_storage_access(std::string_view os_text);
Failure platform_failure(std::string_view os_text);
Failure bad_encoding();
Failure too_long(std::string_view attribute, std::size_t limit);
Failure invalid(std::string_view attribute, std::string_view reason);

// Text of a Windows error code as the Windows backend reports it ("Windows ERROR_NOT_FOUND", ...).
std::string windows_code_text(std::uint32_t code);
// The failure of a Windows error code: 1168 NoEntry, 1312 NoStorageAccess, anything else PlatformFailure.
Failure windows_failure(std::uint32_t code);

}  // namespace orvane::credentials
