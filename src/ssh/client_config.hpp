#pragma once
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace orvane::ssh {

// How much a configuration read may cost before it is given up.
struct ClientConfigLimits {
  std::size_t max_output = std::size_t{1} << 20;
  std::chrono::milliseconds time = std::chrono::seconds(5);
};

// What `CLIENT -G ARGS...` prints: the client's settings for that command line after its
// configuration files (aliases, HostName, User, HostKeyAlias, Match blocks) are applied, without
// connecting. Nothing when the client cannot be started, fails, prints more than `max_output`
// bytes, or has not finished within `time` (it is then killed). The client is looked up on PATH
// when it names no folder; its standard input and error are the null device.
std::optional<std::string> client_config_within(const std::string& client, const std::vector<std::string>& args,
                                                const ClientConfigLimits& limits);

// The same within 1 MiB and five seconds.
inline std::optional<std::string> client_config(const std::string& client, const std::vector<std::string>& args) {
  return client_config_within(client, args, ClientConfigLimits{});
}

}  // namespace orvane::ssh
