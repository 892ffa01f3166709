// Paths are UTF-8 in the program and UTF-16 for the system: every path crosses over explicitly,
// never through the C runtime's code page.
#include <filesystem>
#include <system_error>

#include "lib/app_info/windows_facts.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/host/folders.hpp"
#include "lib/windows/win32_machine.hpp"
#include "ssh/askpass_program.hpp"
#include "ssh/client_config.hpp"
#include "ssh/first_use.hpp"
#include "ssh/launch_command.hpp"

namespace orvane::ssh {

LaunchPlatform LaunchPlatform::native() {
  return LaunchPlatform{
      // The same lookup as the sshPath host fact, so the client shown is the client run.
      [] {
        windows::Win32Machine machine;
        return app_info::windows_ssh_path(process_environment(), machine);
      },
      running_executable_path,
      [] { return windows::narrow(profile_folder().wstring()); },
      [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::path(windows::widen(path)), ec);
      },
      ssh::client_config,
      new_launch_token,
  };
}

}  // namespace orvane::ssh
