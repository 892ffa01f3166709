/*
 * Turns a system clock reading into UTC text by splitting it into a calendar date and a time of
 * day.
 */
#include "ssh/launch_time.hpp"

#include <cstdio>

namespace orvane::ssh {

std::string rfc3339_utc_seconds(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  // floor rounds toward the past, also before 1970: half a second before the epoch gives
  // 1969-12-31T23:59:59Z.
  auto seconds = floor<std::chrono::seconds>(when);
  auto days = floor<std::chrono::days>(seconds);
  year_month_day date{days};
  hh_mm_ss time{seconds - days};
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return out;
}

}  // namespace orvane::ssh
