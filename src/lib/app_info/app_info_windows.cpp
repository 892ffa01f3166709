/*
 * Fills one AppInfo for Windows with the program's version and commit, the data folder, and facts
 * read through the process environment and a single Win32Machine.
 */
#include "lib/app_info/app_info.hpp"
#include "lib/app_info/windows_facts.hpp"
#include "lib/build_info.hpp"
#include "lib/host/folders.hpp"
#include "lib/text/encoding.hpp"
#include "lib/version.hpp"
#include "lib/windows/win32_machine.hpp"

namespace orvane::app_info {

AppInfo collect_app_info() {
  const Environment& env = process_environment();
  windows::Win32Machine machine;
  AppInfo info;
  info.version = std::string(program_version());
  info.commit = build::kCommit;
  info.automatic_updates = true;
  info.windows_build = windows_build(machine);
  // u8string yields char8_t, so the bytes are viewed as char for utf8_lossy. The view points into
  // dir, which must stay a named variable.
  auto dir = data_dir().u8string();
  info.data_dir = text::utf8_lossy(std::string_view(reinterpret_cast<const char*>(dir.data()), dir.size()));
  info.ssh_path = text::utf8_lossy(windows_ssh_path(env, machine));
  info.computer_name = text::utf8_lossy(windows_computer_name(env));
  return info;
}

}  // namespace orvane::app_info
