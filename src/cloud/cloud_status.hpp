#pragma once
// The cloud account's state as the UI sees it: the sync status, the error kinds with their texts
// and the snapshot sent with every `cloud-changed`. Pure values, no I/O.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "lib/bridge/json.hpp"
#include "lib/host/device_word.hpp"

namespace orvane::cloudsync {

// The longest message a status or an error carries, in bytes.
inline constexpr std::size_t kMessageLimit = 300;

struct SyncStatus {
  enum class Kind { SignedOut, Idle, Syncing, UpToDate, Conflict, Error };
  Kind kind = Kind::SignedOut;
  std::string at;                   // UpToDate: "YYYY-MM-DDTHH:MM:SSZ"
  std::int64_t remote_version = 0;  // Conflict
  std::string updated_by;           // Conflict
  bool passphrase_differs = false;  // Conflict: the two copies are sealed with different passphrases
  std::string message;              // Error

  static SyncStatus signed_out() { return {}; }
  static SyncStatus idle() { return {Kind::Idle, {}, 0, {}, false, {}}; }
  static SyncStatus syncing() { return {Kind::Syncing, {}, 0, {}, false, {}}; }
  static SyncStatus up_to_date(std::string at) { return {Kind::UpToDate, std::move(at), 0, {}, false, {}}; }
  static SyncStatus conflict(std::int64_t version, std::string by, bool passphrase_differs = false) {
    return {Kind::Conflict, {}, version, std::move(by), passphrase_differs, {}};
  }
  // The message is clipped to a length a status line can show.
  static SyncStatus error(std::string message);
  bool operator==(const SyncStatus&) const = default;
};

// {"kind": ..., then the kind's members}.
Json status_json(const SyncStatus& status);

// Why a request to the service or a sign-in did not succeed.
struct CloudError {
  enum class Kind { NotSignedIn, Rejected, Http, Conflict, NoRemoteVault, Cancelled, Other };
  Kind kind = Kind::Other;
  std::string message;       // Rejected, Http, Other
  long status = 0;           // Http
  std::int64_t version = 0;  // Conflict
  std::string updated_by;    // Conflict

  static CloudError other(std::string message) { return {Kind::Other, std::move(message), 0, 0, {}}; }
  static CloudError of(Kind kind) { return {kind, {}, 0, 0, {}}; }
};

// The text the UI shows for an error.
std::string error_text(const CloudError& error);

// At most `limit` bytes of `text`, cut at a character boundary and ended with "…" when cut: a
// message from outside never fills the window.
std::string clip_text(std::string text, std::size_t limit = kMessageLimit);

inline constexpr const char* kTimedOut = "The sync service didn't answer in time.";
inline constexpr const char* kUnreachable = "Couldn't reach the sync service. Check the internet connection.";
inline constexpr const char* kNeedsEncryption = "Turn on vault encryption to sync.";
inline constexpr const char* kNoService = "No sync service is set up for this copy of Orvane.";
inline constexpr const char* kNotAVault = "The sync service sent an answer that isn't a vault.";
inline std::string session_ended_text() {
  return host::with_this_device("The sync service ended ", "'s session. Sign in again to keep syncing.");
}
inline std::string sign_out_untold_text() {
  return host::with_this_device(
      "Signed out on ", ". The sync service couldn't be told yet; Orvane tells it the next time it can reach it.");
}
inline std::string service_went_back_text() {
  return host::with_this_device("The sync service had gone back to an older copy of your connections. ",
                                "'s copy was uploaded over it.", true);
}
inline std::string service_lost_vault_text() {
  return host::with_this_device("The sync service had lost your connections. ", "'s copy was uploaded again.", true);
}

struct SnapshotFields {
  SyncStatus status;
  bool signed_in = false;
  std::optional<std::string> email;
  std::optional<std::string> provider;
  std::optional<std::string> last_error;
  // Said once, with the one snapshot that carries it.
  std::optional<std::string> notice;
  std::string device_name;
  // A build with no service address has nothing to sign in to: both sign-ins read as unavailable.
  bool service_set_up = true;
};

// The CloudSnapshot: status, signedIn, email, provider, lastError, googleAvailable, appleAvailable,
// deviceName and notice, in that order.
Json snapshot_json(const SnapshotFields& fields);

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_now_text();

}  // namespace orvane::cloudsync
