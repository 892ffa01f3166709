#pragma once
// Where the update feed is and whose signature an update must carry: values fixed at build time
// (cmake/UpdateSettings.cmake), both overridable through ORVANE_UPDATE_URL and ORVANE_UPDATE_KEY.
#include <string>

#include "lib/host/environment.hpp"

namespace orvane::update {

namespace build {
extern const char* const kUpdateUrl;  // https origin and optional path, no trailing slash; empty: none
extern const char* const kUpdateKey;  // Base64 of the signer's minisign .pub file; empty: none
}  // namespace build

struct UpdateSettings {
  std::string base_url;    // empty: updates aren't set up in this build
  std::string public_key;  // any form parse_minisign_key reads
};

// The built-in values, with ORVANE_UPDATE_URL as the base URL when is_allowed_update_url accepts
// it (HTTPS, or plain HTTP on this machine; trailing slashes dropped) and ORVANE_UPDATE_KEY as the
// key when set and not empty. Other values of them are ignored.
UpdateSettings update_settings(const Environment& env);

}  // namespace orvane::update
