#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/host/environment.hpp"
#include "lib/windows/machine.hpp"
#include "profiles/shell_profile.hpp"

namespace orvane::profiles {

// Installed once per PowerShell session: wraps the existing prompt function with the prompt marks
// (133;D with the exit code, the folder as OSC 9;9, 133;A ... 133;B).
extern const std::string_view kPowerShellStartupScript;

// "-NoLogo", "-NoExit", "-EncodedCommand", then the start-up script as base64 of its UTF-16LE bytes.
std::vector<std::string> powershell_args();

// cmd's PROMPT: 133;D, 133;A, the folder as OSC 9;9, the classic "$P$G" prompt, then 133;B.
inline constexpr std::string_view kCmdPrompt = "$e]133;D$e\\$e]133;A$e\\$e]9;9;$P$e\\$P$G$e]133;B$e\\";

// The distribution names in the output of `wsl.exe -l -q` (UTF-16LE), in order; blank lines and
// docker-desktop's own distributions left out.
std::vector<std::string> parse_wsl_list(std::span<const std::uint8_t> output);

// The shells of a Windows machine in their fixed order: PowerShell 7, Windows PowerShell, Command
// Prompt (always), Git Bash, then one profile per WSL distribution. Probe failures only leave out
// the profile concerned.
std::vector<ShellProfile> detect_windows_profiles(const Environment& env, const windows::Machine& machine);

}  // namespace orvane::profiles
