#pragma once
#include <optional>
#include <string>
#include <vector>

#include "lib/host/environment.hpp"
#include "profiles/shell_integration.hpp"
#include "profiles/shell_profile.hpp"

namespace orvane::profiles {

// The user's login shell: $SHELL when it names an executable file by its full path, else the
// passwd entry's shell under the same condition; never nologin or false.
std::optional<std::string> login_shell(const Environment& env, const std::optional<std::string>& passwd_shell);

// Profiles for the shells of this system: the login shell first (the automatic default), then
// bash, zsh, fish, sh and PowerShell as found on PATH, each once. With `files` every profile
// carries the arguments and environment that make its shell report prompt marks and its folder;
// without them the shells start plainly.
std::vector<ShellProfile> detect_posix_profiles(const Environment& env, const std::optional<std::string>& passwd_shell,
                                                const IntegrationFiles* files);

// The passwd entry's shell of the effective user, if any.
std::optional<std::string> passwd_shell();

// Detection for this process, run afresh on every call: installs the integration scripts into
// their per-user folder, then detects. A folder that cannot be used only drops the integration.
std::vector<ShellProfile> list_posix_profiles();

}  // namespace orvane::profiles
