#pragma once

namespace orvane::build {
// Filled in by the build (generated/build_info.cpp).
extern const char* const kPackageVersion;  // the version of this build's package information
extern const char* const kCommit;          // 40 lowercase hex digits of the source revision
}  // namespace orvane::build
