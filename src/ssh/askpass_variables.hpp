#pragma once
#include <string_view>

namespace orvane::ssh {

// The environment a launch gives the client for its password helper (this executable).
inline constexpr std::string_view kAskpassIdVariable = "ORVANE_ASKPASS_ID";  // the connection's entry
inline constexpr std::string_view kAskpassDestinationVariable =
    "ORVANE_ASKPASS_DESTINATION";                                                  // user@host of the password
inline constexpr std::string_view kAskpassKeyVariable = "ORVANE_ASKPASS_KEY";      // key file of the passphrase
inline constexpr std::string_view kAskpassTokenVariable = "ORVANE_ASKPASS_TOKEN";  // the launch's one-time token

}  // namespace orvane::ssh
