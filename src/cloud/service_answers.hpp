#pragma once
// Readers of what the sync service and the sign-in provider send back, and of cloud.json. Each
// takes untrusted text and never throws.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cloudsync {

// cloud.json: the account's non-secret part. The session token is never here.
struct Persisted {
  std::optional<std::string> email;
  std::optional<std::string> provider;
  std::int64_t known_version = 0;
  // The SHA-256 (lower-case hex) of the cloud copy at `known_version`; empty when not known.
  std::string known_digest;
  // Local changes that have not reached the service yet: kept across a restart so that a newer
  // cloud copy never replaces them.
  bool local_changes = false;
  bool operator==(const Persisted&) const = default;
};
// Members in any order, unknown ones ignored, `email` and `provider` optional (null when absent
// or not text), `knownDigest` and `localChanges` optional (files written before them have
// neither); text that is not JSON, a missing `knownVersion` or a repeated member gives the
// defaults.
Persisted read_persisted(std::string_view text);
// Two-space indented JSON: email, provider, knownVersion, knownDigest, localChanges.
std::string write_persisted(const Persisted& persisted);

// The text of the member `error` when `body` is a JSON object holding such a text, else empty.
std::string error_member(std::string_view body);
// The member `version` of a JSON object when it is an integer that fits 64 signed bits, else 0.
std::int64_t version_member(std::string_view body);

// A 409 answer to an upload: `current.version` and `current.updatedBy` (0 and empty when absent
// or of another type).
struct RemoteHead {
  std::int64_t version = 0;
  std::string updated_by;
  bool operator==(const RemoteHead&) const = default;
};
RemoteHead read_conflict(std::string_view body);

// The headers of a downloaded vault. A value that is not all visible ASCII (tab allowed) counts
// as absent.
struct DownloadHeaders {
  std::int64_t version = 0;  // X-Vault-Version, quotes stripped; unreadable gives 0
  std::string updated_by;    // X-Vault-Updated-By, "UTF-8''" + percent escapes decoded
  std::string encryption;    // X-Vault-Encryption
  std::string digest;        // X-Vault-Digest, the stored copy's SHA-256 in hex (also on a 304)
  bool operator==(const DownloadHeaders&) const = default;
};
// `lines` are raw header lines as received ("Name: value\r\n"); the status line and anything
// without a colon are skipped; names compare case-insensitively, a later line wins.
DownloadHeaders read_download_headers(const std::vector<std::string>& lines);
std::int64_t read_version_value(std::string_view value);
std::string read_updated_by_value(std::string_view value);

// The answer of both sign-in exchange endpoints.
struct SignInResult {
  std::string token;
  std::optional<std::string> email;
  std::string provider;
};
// `token` and `provider` required texts, `email` a text or null; a repeated member or text that
// is not JSON fails with the reader's message.
std::expected<SignInResult, std::string> read_sign_in_result(std::string_view body);

// The `id_token` text of a JSON object, if there is one.
std::optional<std::string> id_token_member(std::string_view body);

}  // namespace orvane::cloudsync
