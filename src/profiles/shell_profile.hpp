#pragma once
#include <string>
#include <utility>
#include <vector>

#include "lib/bridge/json.hpp"

namespace orvane::profiles {

// A shell a new tab can start, with everything needed to make it report its prompt and folder.
struct ShellProfile {
  std::string id;
  std::string name;
  std::string command;  // full path of the executable
  std::vector<std::string> args;
  std::vector<std::pair<std::string, std::string>> env;  // in insertion order
  std::string kind;                                      // "powershell", "cmd", "bash" or "wsl"

  bool operator==(const ShellProfile&) const = default;
};

// {id, name, command, args, env, kind}
Json to_json(const ShellProfile& profile);
Json to_json(const std::vector<ShellProfile>& profiles);

}  // namespace orvane::profiles
