/*
 * Runs the Windows detection with this process's environment and a Win32Machine made for the call.
 */
#include "lib/windows/win32_machine.hpp"
#include "profiles/detected_profiles.hpp"
#include "profiles/windows_profiles.hpp"

namespace orvane::profiles {

std::vector<ShellProfile> detected_profiles() {
  return detect_windows_profiles(process_environment(), windows::Win32Machine());
}

}  // namespace orvane::profiles
