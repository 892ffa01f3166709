/*
 * Reads the named arguments of one command call out of its JSON object and converts them to C++
 * types. The typed accessors fetch a value through a shared lookup that insists on the key, check
 * the JSON type, then convert; only the optional string does its own lookup. Each problem ends in
 * one function that throws ArgumentError with the key and command in its text. Accessors returning
 * a reference point into the caller's JSON, which must outlive their use.
 */
#include "lib/bridge/args.hpp"

#include <cmath>
#include <limits>

#include "lib/bridge/registry.hpp"

namespace orvane::bridge {

// A missing "id" for pty_resize reads: invalid args `id` for command `pty_resize`: command
// pty_resize missing required key id.
void Args::fail(std::string_view key, std::string_view reason) const {
  throw ArgumentError("invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
                      "`: " + std::string(reason));
}

// A key that holds null counts as present; the accessor's type check then decides about it.
const Json& Args::require(std::string_view key) const {
  auto it = args_.find(key);
  if (it == args_.end()) fail(key, "command " + std::string(command_) + " missing required key " + std::string(key));
  return *it;
}

namespace {
std::string expected_text(std::string_view what, const Json& v) {
  return "invalid type: " + std::string(v.type_name()) + ", expected " + std::string(what);
}

// Converts without ever wrapping or truncating. For a 16-bit T, 65535 is returned, while 65536, -1
// and 80.5 all reach the failure at the end.
template <typename T>
T integer(const Args& a, std::string_view key, const Json& v, std::string_view what) {
  // The library's is_number_integer is true for unsigned values too, so they are handled first and
  // the next branch sees only signed ones.
  if (v.is_number_unsigned()) {
    auto n = v.get<std::uint64_t>();
    if (n <= std::numeric_limits<T>::max()) return static_cast<T>(n);
  } else if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= std::numeric_limits<T>::max()) return static_cast<T>(n);
  } else if (v.is_number_float()) {
    // The range is checked before the cast because converting an out-of-range double to an integer
    // is undefined. The 16-bit and 32-bit limits are exact as doubles.
    double d = v.get<double>();
    // Integral floats (e.g. 80.0 from a script) are accepted; fractions are not.
    if (std::isfinite(d) && d >= 0 && d == std::floor(d) && d <= static_cast<double>(std::numeric_limits<T>::max()))
      return static_cast<T>(d);
  }
  // Numbers out of range also end here, so 65536 read as u16 reports "invalid type: number,
  // expected u16". No return follows because fail does not return.
  a.fail(key, expected_text(what, v));
}
}  // namespace

std::string Args::string(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_string()) fail(key, expected_text("a string", v));
  return v.get<std::string>();
}

std::optional<std::string> Args::optional_string(std::string_view key) const {
  auto it = args_.find(key);
  if (it == args_.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) fail(key, expected_text("a string or null", *it));
  return it->get<std::string>();
}

// The key must be present, but its value may be null. Null gives an empty string, so is_null is
// the only way to tell it from "".
std::string Args::nullable_string_required(std::string_view key, bool& is_null) const {
  const Json& v = require(key);
  is_null = v.is_null();
  if (is_null) return {};
  if (!v.is_string()) fail(key, expected_text("a string or null", v));
  return v.get<std::string>();
}

bool Args::boolean(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_boolean()) fail(key, expected_text("a boolean", v));
  return v.get<bool>();
}

std::uint32_t Args::u32(std::string_view key) const { return integer<std::uint32_t>(*this, key, require(key), "u32"); }
std::uint16_t Args::u16(std::string_view key) const { return integer<std::uint16_t>(*this, key, require(key), "u16"); }

double Args::number(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_number()) fail(key, expected_text("a number", v));
  return v.get<double>();
}

const Json& Args::object(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_object()) fail(key, expected_text("an object", v));
  return v;
}

const Json& Args::array(std::string_view key) const {
  const Json& v = require(key);
  if (!v.is_array()) fail(key, expected_text("an array", v));
  return v;
}

const Json& Args::value(std::string_view key) const { return require(key); }

ChannelPtr Args::channel(std::string_view key) const {
  const Json& v = require(key);
  // The call context decides whether the value denotes a channel; a null pointer becomes an
  // argument error, so callers get a usable pointer.
  auto ch = ctx_.channel(v);
  if (!ch) fail(key, expected_text("a channel", v));
  return ch;
}

}  // namespace orvane::bridge
