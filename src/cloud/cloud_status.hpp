#pragma once
// The cloud account's state as the UI sees it: the sync status, the error kinds with their texts
// and the snapshot sent with every `cloud-changed`. Pure values, no I/O.
#include <cstdint>
#include <optional>
#include <string>

#include "lib/bridge/json.hpp"

namespace orvane::cloudsync {

struct SyncStatus {
  enum class Kind { SignedOut, Idle, Syncing, UpToDate, Conflict, Error };
  Kind kind = Kind::SignedOut;
  std::string at;                   // UpToDate: "YYYY-MM-DDTHH:MM:SSZ"
  std::int64_t remote_version = 0;  // Conflict
  std::string updated_by;           // Conflict
  std::string message;              // Error

  static SyncStatus signed_out() { return {}; }
  static SyncStatus idle() { return {Kind::Idle, {}, 0, {}, {}}; }
  static SyncStatus syncing() { return {Kind::Syncing, {}, 0, {}, {}}; }
  static SyncStatus up_to_date(std::string at) { return {Kind::UpToDate, std::move(at), 0, {}, {}}; }
  static SyncStatus conflict(std::int64_t version, std::string by) {
    return {Kind::Conflict, {}, version, std::move(by), {}};
  }
  static SyncStatus error(std::string message) { return {Kind::Error, {}, 0, {}, std::move(message)}; }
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

inline constexpr const char* kTimedOut = "The sync service didn't answer in time.";
inline constexpr const char* kUnreachable = "Couldn't reach the sync service. Check the internet connection.";
inline constexpr const char* kNeedsEncryption = "Turn on vault encryption to sync.";
inline constexpr const char* kNoService = "No sync service is set up for this copy of Orvane.";

struct SnapshotFields {
  SyncStatus status;
  bool signed_in = false;
  std::optional<std::string> email;
  std::optional<std::string> provider;
  std::optional<std::string> last_error;
  std::string device_name;
  // A build with no service address has nothing to sign in to: both sign-ins read as unavailable.
  bool service_set_up = true;
};

// The CloudSnapshot: status, signedIn, email, provider, lastError, googleAvailable, appleAvailable,
// deviceName, in that order.
Json snapshot_json(const SnapshotFields& fields);

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_now_text();

}  // namespace orvane::cloudsync
