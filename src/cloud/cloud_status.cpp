/*
 * Turns the sync state and its errors into the JSON and the sentences the UI reads. A SyncStatus
 * becomes an object tagged by its kind, and snapshot_json nests that object among the account
 * fields. Text from error_text can travel the same way, as the message of an error status. Nothing
 * is kept between calls, so the functions can be used in any order.
 */
#include "cloud/cloud_status.hpp"

#include <chrono>
#include <ctime>

namespace orvane::cloudsync {

Json status_json(const SyncStatus& status) {
  using Kind = SyncStatus::Kind;
  Json out = Json::object();
  // Members that belong to another kind are left out rather than sent empty, so a reader has to
  // look at "kind" first.
  switch (status.kind) {
    case Kind::SignedOut: out["kind"] = "signedOut"; break;
    case Kind::Idle: out["kind"] = "idle"; break;
    case Kind::Syncing: out["kind"] = "syncing"; break;
    case Kind::UpToDate:
      out["kind"] = "upToDate";
      out["at"] = status.at;
      break;
    case Kind::Conflict:
      out["kind"] = "conflict";
      out["remoteVersion"] = status.remote_version;
      out["updatedBy"] = status.updated_by;
      break;
    case Kind::Error:
      out["kind"] = "error";
      out["message"] = status.message;
      break;
  }
  return out;
}

std::string error_text(const CloudError& error) {
  using Kind = CloudError::Kind;
  switch (error.kind) {
    case Kind::NotSignedIn: return "Sign in to use cloud sync.";
    case Kind::Rejected:
      // A service text of "unknown session" gives "The sign-in was rejected: unknown session."
      return error.message.empty() ? "The sign-in was rejected." : "The sign-in was rejected: " + error.message + ".";
    case Kind::Http:
      // The service's own text stands alone when there is one; an empty one with status 502 gives
      // "The sync service returned HTTP 502."
      return error.message.empty() ? "The sync service returned HTTP " + std::to_string(error.status) + "."
                                   : error.message;
    case Kind::Conflict:
      return "Another device (" + (error.updated_by.empty() ? std::string("unknown") : error.updated_by) +
             ") saved newer connections.";
    case Kind::NoRemoteVault: return "No vault in the cloud yet.";
    case Kind::Cancelled: return "Sign-in was cancelled.";
    case Kind::Other: break;
  }
  // Kind::Other ends here with its message unchanged, which is how texts such as kTimedOut reach
  // the UI.
  return error.message;
}

Json snapshot_json(const SnapshotFields& fields) {
  // An absent value is written as null, so its key is present in every snapshot.
  auto text_or_null = [](const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); };
  Json out = Json::object();
  out["status"] = status_json(fields.status);
  out["signedIn"] = fields.signed_in;
  out["email"] = text_or_null(fields.email);
  out["provider"] = text_or_null(fields.provider);
  out["lastError"] = text_or_null(fields.last_error);
  out["googleAvailable"] = fields.service_set_up;
  out["appleAvailable"] = fields.service_set_up;
  out["deviceName"] = fields.device_name;
  return out;
}

std::string utc_now_text() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  // gmtime_r fills the caller's own struct, so the start-up and upload threads can ask for the
  // time at once.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace orvane::cloudsync
