#pragma once
#include <string_view>

namespace orvane {

// The program version, written once at start-up and read lock-free everywhere else.
// Readers that run before it is recorded see kUnrecordedVersion.
inline constexpr std::string_view kUnrecordedVersion = "0.1.0";

// Records the version; later calls are ignored. Returns whether this call recorded it.
bool record_version(std::string_view version);
std::string_view program_version();

}  // namespace orvane
