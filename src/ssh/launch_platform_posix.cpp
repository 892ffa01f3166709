#include <filesystem>
#include <system_error>

#include "lib/app_info/app_info.hpp"
#include "lib/host/folders.hpp"
#include "ssh/askpass_program.hpp"
#include "ssh/client_config.hpp"
#include "ssh/first_use.hpp"
#include "ssh/launch_command.hpp"

namespace orvane::ssh {

LaunchPlatform LaunchPlatform::native() {
  return LaunchPlatform{
      // The same lookup as the sshPath host fact, so the client shown is the client run.
      [] { return app_info::ssh_path(process_environment()); },
      running_executable_path,
      [] { return profile_folder().string(); },
      [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(path, ec);
      },
      ssh::client_config,
      new_launch_token,
  };
}

}  // namespace orvane::ssh
