#pragma once
#include <optional>
#include <string>
#include <vector>

namespace orvane::ssh {

// What `CLIENT -G ARGS...` prints: the client's settings for that command line after its
// configuration files (aliases, HostName, User, HostKeyAlias, Match blocks) are applied, without
// connecting. Nothing when the client cannot be started, fails, prints more than 1 MiB, or has
// not finished within five seconds (it is then killed).
std::optional<std::string> client_config(const std::string& client, const std::vector<std::string>& args);

}  // namespace orvane::ssh
