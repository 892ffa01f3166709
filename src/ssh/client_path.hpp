#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/host/environment.hpp"

namespace orvane::ssh {

using FileTest = std::function<bool(const std::string& path)>;

// Folders of a Windows PATH value: separated by semicolons, where a double-quoted part may hold
// semicolons and loses its quotes. Empty entries are dropped (they would mean the current folder).
std::vector<std::string> split_windows_path_list(std::string_view value);

// The OpenSSH client on Windows: "{SystemRoot or C:\Windows}\System32\OpenSSH\ssh.exe" when that
// is a file, else the first "ssh.exe" file in a PATH folder, else the bare name "ssh.exe".
std::string windows_ssh_client_path(const Environment& env, const FileTest& is_file);

// The OpenSSH client on POSIX systems: the first executable "ssh" in a PATH folder (colon
// separated, empty entries skipped), else the bare name "ssh".
std::string posix_ssh_client_path(const Environment& env, const FileTest& is_executable_file);

// The client for this platform, looked up again on every call.
std::string ssh_client_path();

}  // namespace orvane::ssh
