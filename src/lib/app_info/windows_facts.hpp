#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "lib/host/environment.hpp"
#include "lib/windows/machine.hpp"

namespace orvane::app_info {

// The build number reported when it cannot be determined.
inline constexpr std::uint32_t kFallbackWindowsBuild = 22621;
inline constexpr const char* kFallbackComputerName = "Windows PC";

// The build number in the output of `ver` ("Microsoft Windows [Version 10.0.22631.4317]"):
// the third dot-separated piece of the text between the first "[" and the next "]".
// Any piece missing or not a 32-bit unsigned number gives the fallback.
std::uint32_t parse_windows_build(std::span<const std::uint8_t> ver_output);

// Runs `cmd.exe /d /c ver` and parses its output; the fallback when it cannot be run.
std::uint32_t windows_build(const windows::Machine& machine);

// The OpenSSH client: {SystemRoot}\System32\OpenSSH\ssh.exe when it is a file, else the first
// ssh.exe in the folders of PATH, else the bare name "ssh.exe".
std::string windows_ssh_path(const Environment& env, const windows::Machine& machine);

// COMPUTERNAME, or "Windows PC" when it is unset or empty.
std::string windows_computer_name(const Environment& env);

}  // namespace orvane::app_info
