/*
 * Turns the sync state and its errors into what the UI reads: JSON objects and short sentences.
 * snapshot_json nests the object from status_json under "status", and free-form messages go
 * through clip_text on their way into a status or an error sentence. Nothing here keeps state or
 * takes a lock, so a caller such as CloudSync::snapshot copies the shared fields under its own
 * mutex first and passes them in.
 */
#include "cloud/cloud_status.hpp"

#include <chrono>
#include <ctime>
#include <string_view>

namespace orvane::cloudsync {

Json status_json(const SyncStatus& status) {
  using Kind = SyncStatus::Kind;
  Json out = Json::object();
  // No default case: a compiler that warns about unhandled enumerators then points here when a
  // Kind is added, which would otherwise go out without a "kind" member.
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
      out["passphraseDiffers"] = status.passphrase_differs;
      break;
    case Kind::Error:
      out["kind"] = "error";
      out["message"] = status.message;
      break;
  }
  return out;
}

// Text already cut by error_text fits the limit, so this second clipping returns it unchanged.
SyncStatus SyncStatus::error(std::string message) {
  return {Kind::Error, {}, 0, {}, false, clip_text(std::move(message))};
}

std::string clip_text(std::string text, std::size_t limit) {
  if (text.size() <= limit) return text;
  constexpr std::string_view kEllipsis = "\u2026";
  // The ellipsis takes 3 bytes in UTF-8, so limit must be at least 3 or this unsigned subtraction
  // wraps. With the limit at 300, end starts at 297; if a two-byte character fills bytes 296 and
  // 297, the loop steps back to 296 and the result is 299 bytes.
  std::size_t end = limit - kEllipsis.size();
  // Back to the start of a UTF-8 sequence.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  text += kEllipsis;
  return text;
}

namespace {

// The service's reason for refusing a sign-in, as the end of a sentence; a refusal for the
// token's time points at the clock here, the usual cause.
std::string rejection_text(std::string message) {
  while (!message.empty() && (message.back() == '.' || message.back() == ' ')) message.pop_back();
  // A reason made up only of dots and spaces also ends here.
  if (message.empty()) return "The sign-in was rejected.";
  std::string text = "The sign-in was rejected: " + message + ".";
  // Case-sensitive search in the service's own wording; a reason phrased otherwise just gets no
  // clock hint.
  if (message.find("expired") != std::string::npos || message.find("not valid yet") != std::string::npos)
    text += host::with_this_device(" Check that ", "'s date and time are right.");
  return text;
}

}  // namespace

std::string error_text(const CloudError& error) {
  using Kind = CloudError::Kind;
  switch (error.kind) {
    case Kind::NotSignedIn: return "Sign in to use cloud sync.";
    case Kind::Rejected: return clip_text(rejection_text(error.message));
    case Kind::Http:
      return error.message.empty() ? "The sync service returned HTTP " + std::to_string(error.status) + "."
                                   : clip_text(error.message);
    case Kind::Conflict:
      return "Another device (" + (error.updated_by.empty() ? std::string("unknown") : error.updated_by) +
             ") saved newer connections.";
    case Kind::NoRemoteVault: return "No vault in the cloud yet.";
    case Kind::Cancelled: return "Sign-in was cancelled.";
    case Kind::Other: break;
  }
  return clip_text(error.message);
}

Json snapshot_json(const SnapshotFields& fields) {
  // Absent values are sent as null rather than left out, so the snapshot has the same members each
  // time.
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
  // Null from CloudSync::snapshot, which leaves it unset; broadcast_snapshot writes the pending
  // notice into the payload afterwards.
  out["notice"] = text_or_null(fields.notice);
  return out;
}

std::string utc_now_text() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm parts{};
  // Fills the caller's struct instead of a shared static one, as gmtime would, so sync threads
  // can't overwrite each other's result.
  gmtime_r(&now, &parts);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

}  // namespace orvane::cloudsync
