/*
 * Converts between the JSON form of a terminal's start request and PtySpec. Reading checks
 * command, args, env, cwd, cols and rows in that order and returns at the first problem, so a
 * caller gets either a complete spec or one error text. The small helpers word those errors, and
 * both sizes share one range check. Writing puts out every key, with null for an unset cwd, so the
 * result can be read back.
 */
#include "pty/pty_spec.hpp"

#include <cmath>
#include <limits>

namespace orvane::pty {

namespace {

using Failure = std::unexpected<std::string>;

// Built with append: GCC 12 at -O3 warns falsely (-Wrestrict) on chains of operator+ here.
Failure wrong_type(std::string_view key, std::string_view expected, const Json& v) {
  std::string text = "`";
  text.append(key).append("`: invalid type: ").append(v.type_name()).append(", expected ").append(expected);
  return Failure(std::move(text));
}

Failure missing(std::string_view key) {
  std::string text = "missing field `";
  text.append(key).append("`");
  return Failure(std::move(text));
}

// JSON numbers are stored in one of three kinds, and each is tested in its own type before
// narrowing, so 65536 or -1 is refused instead of wrapping. A float passes only when it is whole:
// 24.0 gives 24, while 2.5 drops through to the error at the end.
std::expected<std::uint16_t, std::string> cells(const Json& spec, std::string_view key) {
  auto it = spec.find(key);
  if (it == spec.end()) return missing(key);
  const Json& v = *it;
  constexpr auto max = std::numeric_limits<std::uint16_t>::max();
  if (v.is_number_unsigned()) {
    if (v.get<std::uint64_t>() <= max) return static_cast<std::uint16_t>(v.get<std::uint64_t>());
  } else if (v.is_number_integer()) {
    auto n = v.get<std::int64_t>();
    if (n >= 0 && n <= max) return static_cast<std::uint16_t>(n);
  } else if (v.is_number_float()) {
    double d = v.get<double>();
    // The range tests must come before the cast: converting a double that does not fit the target
    // type is undefined.
    if (std::isfinite(d) && d >= 0 && d <= max && d == std::floor(d)) return static_cast<std::uint16_t>(d);
  }
  return wrong_type(key, "an integer 0-65535", v);
}

}  // namespace

std::expected<PtySpec, std::string> pty_spec_from_json(const Json& value) {
  if (!value.is_object()) {
    std::string text = "invalid type: ";
    text.append(value.type_name()).append(", expected a PtySpec object");
    return Failure(std::move(text));
  }
  PtySpec spec;

  auto command = value.find("command");
  if (command == value.end()) return missing("command");
  if (!command->is_string()) return wrong_type("command", "a string", *command);
  spec.command = command->get<std::string>();

  auto args = value.find("args");
  if (args == value.end()) return missing("args");
  if (!args->is_array()) return wrong_type("args", "an array of strings", *args);
  // An empty array is valid. For a bad element the error reports that element's type, not the
  // array's.
  for (const Json& a : *args) {
    if (!a.is_string()) return wrong_type("args", "an array of strings", a);
    spec.args.push_back(a.get<std::string>());
  }

  auto env = value.find("env");
  if (env == value.end()) return missing("env");
  if (!env->is_object()) return wrong_type("env", "an object of strings", *env);
  for (const auto& [name, v] : env->items()) {
    if (!v.is_string()) return wrong_type("env", "an object of strings", v);
    spec.env.emplace_back(name, v.get<std::string>());
  }

  // Absent and null both leave spec.cwd unset.
  if (auto cwd = value.find("cwd"); cwd != value.end() && !cwd->is_null()) {
    if (!cwd->is_string()) return wrong_type("cwd", "a string or null", *cwd);
    spec.cwd = cwd->get<std::string>();
  }

  auto cols = cells(value, "cols");
  if (!cols) return Failure(cols.error());
  auto rows = cells(value, "rows");
  if (!rows) return Failure(rows.error());
  spec.cols = *cols;
  spec.rows = *rows;
  return spec;
}

Json to_json(const PtySpec& spec) {
  Json env = Json::object();
  // Assigning by key means that a name listed twice in env is written once, with its last value.
  for (const auto& [name, value] : spec.env) env[name] = value;
  Json out = Json::object();
  out["command"] = spec.command;
  out["args"] = spec.args;
  out["env"] = std::move(env);
  out["cwd"] = spec.cwd ? Json(*spec.cwd) : Json(nullptr);
  out["cols"] = spec.cols;
  out["rows"] = spec.rows;
  return out;
}

}  // namespace orvane::pty
