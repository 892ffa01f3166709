#include "ssh/askpass_program.hpp"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace orvane::ssh {

std::optional<std::string> executable_from_link(const std::string& link, bool (*exists)(const std::string&)) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.empty() || link.front() != '/') return std::nullopt;
  if (link.ends_with(kDeleted) && !exists(link)) {
    std::string current = link.substr(0, link.size() - kDeleted.size());
    if (exists(current)) return current;
    return std::nullopt;
  }
  return link;
}

std::optional<std::string> running_executable_path() {
  std::error_code ec;
  auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return std::nullopt;
  return executable_from_link(link.string(), [](const std::string& path) {
    std::error_code exists_ec;
    return std::filesystem::exists(path, exists_ec);
  });
}

}  // namespace orvane::ssh
