#pragma once
#include <vector>

#include "profiles/shell_profile.hpp"

namespace orvane::profiles {

// The shells of this machine, detected afresh (detected_profiles_posix.cpp or
// detected_profiles_windows.cpp).
std::vector<ShellProfile> detected_profiles();

}  // namespace orvane::profiles
