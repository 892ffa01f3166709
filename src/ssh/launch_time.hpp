#pragma once
#include <chrono>
#include <string>

namespace orvane::ssh {

// UTC in RFC 3339 form with whole seconds and the suffix Z: "2025-03-01T09:30:00Z".
std::string rfc3339_utc_seconds(std::chrono::system_clock::time_point when);

}  // namespace orvane::ssh
