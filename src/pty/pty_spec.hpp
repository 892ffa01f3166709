#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lib/bridge/json.hpp"

namespace orvane::pty {

using EnvVars = std::vector<std::pair<std::string, std::string>>;

// A process to start in a pseudo terminal, as the UI and the SSH launcher describe it.
struct PtySpec {
  std::string command;             // a bare name looked up on PATH, or a path
  std::vector<std::string> args;   // arguments after the program name
  EnvVars env;                     // added to, or replacing, the session's variables
  std::optional<std::string> cwd;  // start folder, used only when it names an existing folder
  std::uint16_t cols = 0;
  std::uint16_t rows = 0;

  bool operator==(const PtySpec&) const = default;
};

// Reads a spec from its bridge form; the error names the first field that is missing or of the
// wrong type. `cwd` may be null or absent; every other key is required.
std::expected<PtySpec, std::string> pty_spec_from_json(const Json& value);
Json to_json(const PtySpec& spec);

}  // namespace orvane::pty
