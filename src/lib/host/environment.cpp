/*
 * Looks up fixed variables in a map and hands out one shared process environment object, built on
 * first use.
 */
#include "lib/host/environment.hpp"

namespace orvane {

std::optional<std::string> MapEnvironment::get(std::string_view name) const {
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

const Environment& process_environment() {
  static const ProcessEnvironment env;
  return env;
}

}  // namespace orvane
