#pragma once
// What to do with a cloud copy of the vault, judged against what this PC holds and last synced.
// Pure rules, no I/O: the sync asks them with the bytes and versions it has read.
#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::cloudsync {

// The SHA-256 of the bytes, lower-case hex.
std::string sha256_hex(std::string_view bytes);

// This PC's side, as read just before the decision.
struct LocalSide {
  std::int64_t known_version = 0;  // the cloud version last uploaded or applied; 0 for none
  std::string known_digest;        // that copy's digest; empty when not known
  bool dirty = false;              // local changes not yet on the service
  bool has_content = false;        // connections in memory, or a sealed file not yet opened
  std::string file_digest;         // the vault file on disk now; empty when there is none
};

enum class RemoteVerdict {
  // The cloud holds this PC's file byte for byte: only the version is new to this PC.
  AlreadyHeld,
  // The cloud copy is the one this PC knows.
  Unchanged,
  // The service went back to an older copy (restored from a backup): it must not replace this
  // PC's, which goes up again instead.
  ServiceWentBack,
  // Both sides changed, or the cloud's copy of the known version is not the one this PC saw.
  Conflict,
  // A newer copy this PC may take as it is.
  Apply,
};

RemoteVerdict judge_remote(const LocalSide& local, std::int64_t version, std::string_view digest);

// Whether two vault files are sealed with different passphrases (each its own salt or wrapped
// key). False when either is not a sealed vault file: nothing can be said then.
bool sealed_differently(std::string_view one, std::string_view other);

}  // namespace orvane::cloudsync
