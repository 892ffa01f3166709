/*
 * Gathers the application's facts on a POSIX system from the environment, the file system and the
 * host name, replacing what cannot be found with a default instead of failing.
 */
#include <limits.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "lib/app_info/app_info.hpp"
#include "lib/app_info/windows_facts.hpp"
#include "lib/build_info.hpp"
#include "lib/host/folders.hpp"
#include "lib/posix/path_search.hpp"
#include "lib/text/encoding.hpp"
#include "lib/version.hpp"

namespace orvane::app_info {

std::string ssh_path(const Environment& env) { return posix::find_program("ssh", env).value_or("ssh"); }

bool updates_itself(const std::string& program_path) {
  std::string_view path = program_path;
  if (path.empty()) return true;
  // The trailing slashes matter: "/usr/bin/x" gives false, "/usr/local/bin/x" and "/usrdata/x"
  // give true.
  return !(path.starts_with("/usr/") && !path.starts_with("/usr/local/"));
}

std::optional<std::string> host_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  // The last byte stays zero, so even a cut-off name is terminated.
  if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return std::nullopt;
  return std::string(buf);
}

AppInfo collect_app_info() {
  const Environment& env = process_environment();
  AppInfo info;
  info.version = std::string(program_version());
  info.commit = build::kCommit;
  std::error_code ec;
  // With `ec` a failed read does not throw but gives an empty path, which counts as self-updating.
  info.automatic_updates = updates_itself(std::filesystem::read_symlink("/proc/self/exe", ec).string());
  // There is no `ver` here: the build number is the documented fallback.
  info.windows_build = kFallbackWindowsBuild;
  info.data_dir = text::utf8_lossy(data_dir().native());
  info.ssh_path = text::utf8_lossy(ssh_path(env));
  info.computer_name = text::utf8_lossy(computer_name(env, host_name()));
  return info;
}

}  // namespace orvane::app_info
