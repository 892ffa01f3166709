/*
 * Forwards to the POSIX detection, which also installs the integration scripts.
 */
#include "profiles/detected_profiles.hpp"

#include "profiles/posix_profiles.hpp"

namespace orvane::profiles {

std::vector<ShellProfile> detected_profiles() { return list_posix_profiles(); }

}  // namespace orvane::profiles
