#pragma once
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge/json.hpp"

namespace orvane::vault {

enum class AuthKind { Automatic, Password, IdentityFile };

// A saved SSH connection. The same JSON shape is used in the file, on the bridge and in events.
struct Connection {
  std::string id;
  std::string name;
  std::string host;
  std::int64_t port = 22;
  std::string user;
  AuthKind auth = AuthKind::Automatic;
  std::string identity_file;
  std::vector<std::string> tags;
  std::string extra_arguments;
  std::optional<std::string> last_connected;  // RFC 3339 UTC, whole seconds, "Z"
  std::map<std::string, Json> other;          // unknown keys, kept and written back after `user`

  bool operator==(const Connection&) const = default;
};

std::string_view auth_text(AuthKind kind);

// Keys in their fixed order: auth, extraArguments, host, id, identityFile, lastConnected (when
// set), name, port, tags, user, then the unknown keys in byte order.
Json to_json(const Connection& c);

// Reads a connection from a JSON value; the error is the reader's message ("missing field `id`",
// "invalid type: ...", "unknown variant ..."). Duplicate keys cannot be seen in a parsed value:
// text readers check them first (see strict_json.hpp).
std::expected<Connection, std::string> connection_from_json(const Json& value);

// ASCII case-insensitive comparison of ids.
bool same_id(std::string_view a, std::string_view b);

// The current UTC time as "YYYY-MM-DDTHH:MM:SSZ".
std::string utc_now_rfc3339();

}  // namespace orvane::vault
