/*
 * Compares digests, version numbers and seal parameters to decide what a cloud copy means for this
 * PC. In judge_remote the first matching check wins, so their order is part of the rules.
 */
#include "cloud/sync_rules.hpp"

#include <openssl/sha.h>

#include <array>
#include <optional>

#include "vault/vault_file.hpp"

namespace orvane::cloudsync {
namespace {

// Empty both for bytes that don't parse and for a vault without encryption.
std::optional<vault::Envelope> envelope_of(std::string_view file) {
  auto parsed = vault::parse_vault_file(file);
  if (!parsed || !parsed->encrypted) return std::nullopt;
  return std::move(parsed->encrypted);
}

}  // namespace

std::string sha256_hex(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 15]);
  }
  return out;
}

RemoteVerdict judge_remote(const LocalSide& local, std::int64_t version, std::string_view digest) {
  // Comes before the version checks, so identical bytes win even with dirty set or a lower
  // version.
  if (!local.file_digest.empty() && digest == local.file_digest) return RemoteVerdict::AlreadyHeld;
  if (local.known_version > 0 && version < local.known_version) return RemoteVerdict::ServiceWentBack;
  if (local.known_version > 0 && version == local.known_version) {
    // An empty known_digest can't contradict the cloud's, so the version alone then decides.
    if (!local.known_digest.empty() && digest != local.known_digest) return RemoteVerdict::Conflict;
    return RemoteVerdict::Unchanged;
  }
  // With known_version 0, has_content decides and dirty is ignored; otherwise dirty decides: known
  // 3, dirty, version 4 is a Conflict.
  if ((local.dirty && local.known_version > 0) || (local.has_content && local.known_version == 0))
    return RemoteVerdict::Conflict;
  return RemoteVerdict::Apply;
}

bool sealed_differently(std::string_view one, std::string_view other) {
  const auto a = envelope_of(one);
  const auto b = envelope_of(other);
  if (!a || !b) return false;
  return a->salt != b->salt || a->wrapped_key != b->wrapped_key || a->iterations != b->iterations;
}

}  // namespace orvane::cloudsync
