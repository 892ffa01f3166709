/*
 * Builds a time-stamped sibling name for a data file and counts upwards from 2 until the name is
 * free.
 */
#include "lib/files/aside_path.hpp"

#include <ctime>
#include <string>
#include <system_error>

namespace orvane::files {

namespace {

std::string compact_utc_stamp() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  // The format has no colons, which some file systems reject; its 16 characters and terminator fit
  // in text.
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &tm);
  return text;
}

}  // namespace

std::filesystem::path unreadable_copy_path(const std::filesystem::path& file) {
  // Only the last extension is dropped: "a.b.json" gives the stem "a.b".
  const std::string stem = file.stem().string() + ".unreadable-" + compact_utc_stamp();
  std::filesystem::path copy = file.parent_path() / (stem + ".json");
  std::error_code ec;
  // A dangling link counts as taken too: nothing is ever written through it.
  for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(copy, ec)); ++n)
    copy = file.parent_path() / (stem + "-" + std::to_string(n) + ".json");
  return copy;
}

}  // namespace orvane::files
