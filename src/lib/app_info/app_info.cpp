/*
 * Turns the gathered facts into JSON for the UI and picks a computer name from an ordered list of
 * sources.
 */
#include "lib/app_info/app_info.hpp"

#include "lib/app_info/windows_facts.hpp"

namespace orvane::app_info {

Json to_json(const AppInfo& info) {
  return Json{
      {"version", info.version},           {"commit", info.commit},    {"automaticUpdates", info.automatic_updates},
      {"dataDir", info.data_dir},          {"sshPath", info.ssh_path}, {"computerName", info.computer_name},
      {"windowsBuild", info.windows_build}};
}

std::string computer_name(const Environment& env, const std::optional<std::string>& host) {
  // An empty variable counts as unset: with "" here and host "box", the result is "box".
  if (auto name = env.get("COMPUTERNAME"); name && !name->empty()) return *name;
  if (host && !host->empty()) return *host;
  return kFallbackComputerName;
}

}  // namespace orvane::app_info
