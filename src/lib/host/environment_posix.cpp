// The process environment on POSIX systems: names are case-sensitive bytes.
#include <cstdlib>

#include "lib/host/environment.hpp"

namespace orvane {

std::optional<std::string> ProcessEnvironment::get(std::string_view name) const {
  const char* value = std::getenv(std::string(name).c_str());
  if (!value) return std::nullopt;
  return std::string(value);
}

}  // namespace orvane
