/*
 * Finds the ssh program to run by probing candidate paths in a fixed order and falling back to a
 * bare program name. The two search functions take the environment and the file test as
 * parameters, so either order can be run without touching the real system. ssh_client_path picks
 * one at compile time and supplies the process environment and a file-system test.
 */
#include "ssh/client_path.hpp"

#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace orvane::ssh {

std::vector<std::string> split_windows_path_list(std::string_view value) {
  std::vector<std::string> folders;
  std::string current;
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) folders.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next folder is
      // gathered.
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) folders.push_back(std::move(current));
  return folders;
}

std::string windows_ssh_client_path(const Environment& env, const FileTest& is_file) {
  std::string base = env.get("SystemRoot").value_or("C:\\Windows");
  std::string system_client = base + "\\System32\\OpenSSH\\ssh.exe";
  if (is_file(system_client)) return system_client;
  for (const auto& folder : split_windows_path_list(env.get("PATH").value_or(""))) {
    // back() needs a non-empty string, which the splitter guarantees by dropping empty entries.
    bool ends = folder.back() == '\\' || folder.back() == '/';
    std::string candidate = folder + (ends ? "" : "\\") + "ssh.exe";
    if (is_file(candidate)) return candidate;
  }
  return "ssh.exe";
}

std::string posix_ssh_client_path(const Environment& env, const FileTest& is_executable_file) {
  std::string value = env.get("PATH").value_or("");
  std::size_t start = 0;
  // With "/a:" the last pass starts at 3, the size, sees an empty folder and sets start to 4,
  // which ends the loop.
  while (start <= value.size()) {
    std::size_t end = value.find(':', start);
    if (end == std::string::npos) end = value.size();
    std::string folder = value.substr(start, end - start);
    if (!folder.empty()) {
      std::string candidate = folder + (folder.back() == '/' ? "" : "/") + "ssh";
      if (is_executable_file(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "ssh";
}

std::string ssh_client_path() {
#ifdef _WIN32
  return windows_ssh_client_path(process_environment(), [](const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
  });
#else
  return posix_ssh_client_path(process_environment(), [](const std::string& path) {
    // The error_code overload turns a failed lookup into false instead of an exception.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec) && ::access(path.c_str(), X_OK) == 0;
  });
#endif
}

}  // namespace orvane::ssh
