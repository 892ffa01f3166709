/*
 * Resolves a program name to a full path by splitting PATH into absolute folders and testing the
 * name in each, in order, until one holds an executable regular file.
 */
#include "lib/posix/path_search.hpp"

#include <sys/stat.h>
#include <unistd.h>

namespace orvane::posix {

std::vector<std::string> path_folders(const Environment& env) {
  std::string value = env.get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
  std::vector<std::string> folders;
  size_t start = 0;
  // With `<=`, "/a:" gets a last pass at start 3 that yields an empty entry; start then becomes 4
  // and the loop ends.
  while (start <= value.size()) {
    size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    std::string folder = value.substr(start, end - start);
    if (!folder.empty() && folder[0] == '/') folders.push_back(std::move(folder));
    start = end + 1;
  }
  return folders;
}

bool is_executable_file(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_program(std::string_view name, const Environment& env) {
  for (const auto& folder : path_folders(env)) {
    std::string candidate = folder;
    // path_folders drops empty entries, so back() is defined.
    if (candidate.back() != '/') candidate += '/';
    candidate += name;
    if (is_executable_file(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace orvane::posix
