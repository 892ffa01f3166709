/*
 * Makes launch tokens and lets each be claimed once, using a marker file named by the token as the
 * shared record between processes. A claim checks the token's form, then the folder, then creates
 * the marker, and only a successful claim sweeps out old markers.
 */
#include "ssh/first_use.hpp"

#include <chrono>
#include <system_error>

#include "ssh/first_use_platform.hpp"
#include "vault/vault_crypto.hpp"

namespace orvane::ssh {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTokenBytes = 16;
constexpr auto kMarkerLifetime = std::chrono::hours(24);

void remove_old_markers(const fs::path& folder) {
  std::error_code ec;
  auto cutoff = fs::file_time_type::clock::now() - kMarkerLifetime;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // A separate error code lets one unreadable entry be skipped, whereas an error in ec ends the
    // loop.
    std::error_code entry_ec;
    if (!is_launch_token(it->path().filename().string()) || !it->is_regular_file(entry_ec)) continue;
    auto written = it->last_write_time(entry_ec);
    if (!entry_ec && written < cutoff) fs::remove(it->path(), entry_ec);
  }
}

}  // namespace

std::string new_launch_token() {
  constexpr char kDigits[] = "0123456789abcdef";
  auto bytes = vault::random_bytes(kTokenBytes);
  std::string token;
  for (std::uint8_t b : bytes.span()) {
    // High half first: the byte 0x3f becomes "3f".
    token.push_back(kDigits[b >> 4]);
    token.push_back(kDigits[b & 0xF]);
  }
  return token;
}

bool is_launch_token(std::string_view token) {
  if (token.size() != 2 * kTokenBytes) return false;
  for (char c : token)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

bool claim_first_use(std::string_view token, const fs::path& folder) {
  if (!is_launch_token(token)) return false;
  if (!ensure_private_marker_folder(folder)) return false;
  // Creating the marker is itself the test, so two processes with the same token cannot both pass
  // a check before either has written.
  if (!create_marker(folder / token)) return false;
  remove_old_markers(folder);
  return true;
}

}  // namespace orvane::ssh
