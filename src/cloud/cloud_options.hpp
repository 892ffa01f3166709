#pragma once
// The settings CloudSync runs with in the program: the build's service address and identifiers,
// the data directory's cloud.json, this machine's name.
#include "cloud/cloud_sync.hpp"
#include "lib/host/environment.hpp"

namespace orvane::cloudsync {

// ORVANE_CLOUD_URL overrides the service address (see lib/host/cloud_settings.hpp). For tests
// without internet, ORVANE_CLOUD_GOOGLE_ORIGIN and ORVANE_CLOUD_APPLE_ORIGIN replace the origins of
// Google's authorization and token endpoints and of Apple's authorization endpoint; only
// http://127.0.0.1 and http://localhost origins are taken (docs/cloud-test-overrides.md).
// ORVANE_CLOUD_REFRESH_SECONDS (1 to 3600) sets how often a running program checks the cloud copy.
CloudSyncOptions cloud_sync_options(const Environment& env);

// A whole number of seconds from 1 to 3600, or nothing.
std::optional<std::chrono::seconds> refresh_seconds(std::optional<std::string> value);

// An override origin when it is a loopback http origin (trailing slashes dropped).
std::optional<std::string> loopback_origin(std::optional<std::string> value);

}  // namespace orvane::cloudsync
