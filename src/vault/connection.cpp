/*
 * Converts saved connections to and from JSON, and supplies the id comparison and the timestamp
 * that go with them. The reader walks the object once, passes each known key through a type check
 * into its field and puts the remaining keys in `other`; the writer emits the fields first and
 * those keys after them, so unknown data survives a read and a write. The first bad value ends the
 * read with a message, and no partly filled Connection is returned.
 */
#include "vault/connection.hpp"

#include <ctime>
#include <limits>

#include "vault/strict_json.hpp"

namespace orvane::vault {

// The views point at string literals, so they stay valid. Automatic shares the final return with
// any value outside the enumerators. The texts must match those connection_from_json accepts, or a
// written connection could not be read back.
std::string_view auth_text(AuthKind kind) {
  switch (kind) {
    case AuthKind::Password: return "password";
    case AuthKind::IdentityFile: return "identityFile";
    case AuthKind::Automatic: break;
  }
  return "automatic";
}

Json to_json(const Connection& c) {
  Json j = Json::object();
  j["auth"] = auth_text(c.auth);
  j["extraArguments"] = c.extra_arguments;
  j["host"] = c.host;
  j["id"] = c.id;
  j["identityFile"] = c.identity_file;
  // Unset leaves the key out instead of writing null; the reader takes both as unset.
  if (c.last_connected) j["lastConnected"] = *c.last_connected;
  j["name"] = c.name;
  j["port"] = c.port;
  j["tags"] = c.tags;
  j["user"] = c.user;
  // The map yields its keys in byte order. Entries filled by connection_from_json can't replace a
  // field written above, because it stores only names it has no field for.
  for (const auto& [key, value] : c.other) j[key] = value;
  return j;
}

namespace {

std::expected<std::string, std::string> text_of(const Json& v) {
  if (!v.is_string()) return std::unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

std::expected<std::int64_t, std::string> i64_of(const Json& v) {
  // Unsigned is tested first because is_number_integer is also true for unsigned values. Without
  // the range check, 18446744073709551615 would convert to -1.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::unexpected("invalid value: integer `" + v.dump() + "`, expected i64");
    return static_cast<std::int64_t>(n);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::unexpected(invalid_type(v, "i64"));
}

}  // namespace

std::expected<Connection, std::string> connection_from_json(const Json& value) {
  if (!value.is_object()) return std::unexpected(invalid_type(value, "struct Connection"));
  Connection c;
  bool has_id = false;
  for (auto it = value.begin(); it != value.end(); ++it) {
    const std::string& key = it.key();
    const Json& v = it.value();
    auto take_text = [&](std::string& field) -> std::expected<void, std::string> {
      auto text = text_of(v);
      if (!text) return std::unexpected(text.error());
      field = std::move(*text);
      return {};
    };
    // Starts as success, so branches that return their own errors leave it alone; only a take_text
    // result can make the check after the chain fail.
    std::expected<void, std::string> ok;
    if (key == "id") {
      ok = take_text(c.id);
      // Only presence is recorded, so an empty id also counts as given.
      has_id = true;
    } else if (key == "name") {
      ok = take_text(c.name);
    } else if (key == "host") {
      ok = take_text(c.host);
    } else if (key == "user") {
      ok = take_text(c.user);
    } else if (key == "identityFile") {
      ok = take_text(c.identity_file);
    } else if (key == "extraArguments") {
      ok = take_text(c.extra_arguments);
    } else if (key == "port") {
      // Any 64-bit value passes, -1 and 65536 included; the range of real ports is not applied at
      // this point.
      auto port = i64_of(v);
      if (!port) return std::unexpected(port.error());
      c.port = *port;
    } else if (key == "auth") {
      auto text = text_of(v);
      if (!text) return std::unexpected(text.error());
      if (*text == "automatic")
        c.auth = AuthKind::Automatic;
      else if (*text == "password")
        c.auth = AuthKind::Password;
      else if (*text == "identityFile")
        c.auth = AuthKind::IdentityFile;
      else
        return std::unexpected("unknown variant `" + *text +
                               "`, expected one of `automatic`, `password`, `identityFile`");
    } else if (key == "tags") {
      if (!v.is_array()) return std::unexpected(invalid_type(v, "a sequence"));
      c.tags.clear();
      for (const Json& tag : v) {
        auto text = text_of(tag);
        if (!text) return std::unexpected(text.error());
        c.tags.push_back(std::move(*text));
      }
    } else if (key == "lastConnected") {
      // Null has to be handled before text_of, which would refuse it as not a string.
      if (v.is_null()) {
        c.last_connected.reset();
      } else {
        auto text = text_of(v);
        if (!text) return std::unexpected(text.error());
        c.last_connected = std::move(*text);
      }
    } else {
      c.other[key] = v;
    }
    if (!ok) return std::unexpected(ok.error());
  }
  if (!has_id) return std::unexpected(std::string("missing field `id`"));
  return c;
}

bool same_id(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char ch) { return (ch >= 'A' && ch <= 'Z') ? static_cast<char>(ch - 'A' + 'a') : ch; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string utc_now_rfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  // gmtime_r fills the caller's tm, so concurrent calls don't share the static buffer that gmtime
  // uses.
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

}  // namespace orvane::vault
