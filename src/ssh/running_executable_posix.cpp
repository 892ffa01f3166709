/*
 * Finds the running program's path through the Linux /proc link and leaves the judgement of the
 * link's text to executable_from_link.
 */
#include <filesystem>
#include <system_error>

#include "ssh/askpass_program.hpp"

namespace orvane::ssh {

std::optional<std::string> running_executable_path() {
  std::error_code ec;
  auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return executable_from_link(link.string(), [](const std::string& path) {
    std::error_code exists_ec;
    // With an error_code, a failed check yields false instead of throwing.
    return std::filesystem::exists(path, exists_ec);
  });
}

}  // namespace orvane::ssh
