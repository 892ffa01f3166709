#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::update {

// What the update service answers when a newer version exists (it answers "204 No Content" when
// the running version is the newest):
//   {"version": "1.4.0", "notes": "...", "date": "2026-12-01T10:00:00Z",
//    "url": "https://.../orvane-1.4.0-linux-x86_64.tar.gz", "size": 31457280,
//    "signature": "<the text of the download's .minisig file>"}
// "notes" and "date" may be absent; every other field is required.
struct UpdateOffer {
  std::string version;
  std::string notes;
  std::optional<std::string> date;
  std::string url;
  std::uint64_t size = 0;
  std::string signature;
};

// The largest update the program downloads, and the largest feed it reads.
inline constexpr std::uint64_t kMaxUpdateBytes = 512ull << 20;
inline constexpr std::size_t kMaxFeedBytes = 256u << 10;

// Reads a feed body. An offer that is not newer than `running` is an error too: a service must
// never talk the program into a downgrade.
std::expected<UpdateOffer, std::string> parse_update_feed(std::string_view body, std::string_view running);

// Orders two versions as semantic versions (MAJOR.MINOR.PATCH with an optional pre-release part
// after "-" and build metadata after "+", which does not count): negative, zero or positive, or
// nothing when either is not such a version.
std::optional<int> compare_versions(std::string_view a, std::string_view b);

// A download address the program will fetch: HTTPS anywhere, or any scheme the updater speaks
// (http) on this machine only (localhost, 127.0.0.1, [::1]).
bool is_allowed_update_url(std::string_view url);

// The service's address for one check: the base URL, then "/linux.php?version=V&arch=A" (the
// values percent-encoded).
std::string update_check_url(std::string_view base_url, std::string_view running, std::string_view arch);

}  // namespace orvane::update
