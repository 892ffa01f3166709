#include "lib/host/environment.hpp"

#include <cstdlib>

namespace orvane {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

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
