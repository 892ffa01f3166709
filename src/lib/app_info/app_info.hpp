#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "lib/bridge/json.hpp"
#include "lib/host/environment.hpp"

namespace orvane::app_info {

// Host facts for the UI.
struct AppInfo {
  std::string version;
  std::string commit;
  bool automatic_updates = true;
  std::string data_dir;
  std::string ssh_path;
  std::string computer_name;
  std::uint32_t windows_build = 0;
};

// The bridge form, members in this order: version, commit, automaticUpdates, dataDir, sshPath,
// computerName, windowsBuild.
Json to_json(const AppInfo& info);

// POSIX: the OpenSSH client on this system: the full path of `ssh` in the folders of PATH, else "ssh"
// (left to the process search at launch).
std::string ssh_path(const Environment& env);

// POSIX: whether a program at this path may update itself. A copy under /usr (not /usr/local)
// belongs to the system's package manager, which updates it; anywhere else (a tarball unpacked in
// the user's folders, /opt, /usr/local) it updates itself.
bool updates_itself(const std::string& program_path);

// COMPUTERNAME when set and not empty, else the host name, else "Windows PC".
std::string computer_name(const Environment& env, const std::optional<std::string>& host_name);

// POSIX: the system's host name, if it has one.
std::optional<std::string> host_name();

// Gathers the facts of this process and machine (app_info_posix.cpp or app_info_windows.cpp).
// Never fails.
AppInfo collect_app_info();

}  // namespace orvane::app_info
