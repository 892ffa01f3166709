/*
 * Holds the decisions behind starting and describing a session as plain functions of their
 * arguments. Questions to the file system go through predicates the caller passes in, so results
 * depend only on the inputs. The environment is built in layers through set_variable and
 * find_variable, which both act on the first entry of a name.
 */
#include "pty/spawn_rules.hpp"

#include <algorithm>

namespace orvane::pty {

PtySize floor_size(std::uint16_t cols, std::uint16_t rows) {
  return PtySize{std::max<std::uint16_t>(cols, 1), std::max<std::uint16_t>(rows, 1)};
}

void set_variable(EnvVars& vars, std::string_view name, std::string value) {
  for (auto& [n, v] : vars) {
    if (n == name) {
      v = std::move(value);
      return;
    }
  }
  vars.emplace_back(std::string(name), std::move(value));
}

// The pointer leads into vars and is no longer valid once an entry is appended.
const std::string* find_variable(const EnvVars& vars, std::string_view name) {
  for (const auto& [n, v] : vars)
    if (n == name) return &v;
  return nullptr;
}

EnvVars session_environment(EnvVars base, std::string_view version, const EnvVars& defaults, const EnvVars& spec_env) {
  set_variable(base, "TERM_PROGRAM", "Orvane");
  set_variable(base, "TERM_PROGRAM_VERSION", std::string(version));
  set_variable(base, "COLORTERM", "truecolor");
  // Presence decides, not content: a variable the base sets to an empty string still keeps its
  // default out.
  for (const auto& [name, value] : defaults)
    if (!find_variable(base, name)) base.emplace_back(name, value);
  for (const auto& [name, value] : spec_env) set_variable(base, name, value);
  return base;
}

std::filesystem::path start_folder(const std::optional<std::string>& cwd,
                                   const std::function<bool(const std::filesystem::path&)>& is_folder,
                                   const std::filesystem::path& profile) {
  if (cwd && !cwd->empty() && is_folder(*cwd)) return *cwd;
  return profile;
}

std::optional<std::string> find_program(std::string_view command, std::string_view path_value,
                                        const std::filesystem::path& start,
                                        const std::function<bool(const std::string&)>& is_executable) {
  if (command.find('/') != std::string_view::npos) return std::string(command);
  if (command.empty()) return std::nullopt;
  std::size_t pos = 0;
  // With <=, pos may equal the size, which gives one last empty entry that is skipped; then pos =
  // end + 1 passes the size and ends the loop. An empty path_value takes the same way.
  while (pos <= path_value.size()) {
    std::size_t end = path_value.find(':', pos);
    if (end == std::string_view::npos) end = path_value.size();
    std::string_view dir = path_value.substr(pos, end - pos);
    pos = end + 1;
    if (dir.empty()) continue;
    std::filesystem::path folder(dir);
    if (folder.is_relative()) folder = start / folder;
    std::string candidate = (folder / command).string();
    if (is_executable(candidate)) return candidate;
  }
  return std::nullopt;
}

std::string session_thread_name(std::uint32_t id, std::string_view role) {
  constexpr std::size_t kLimit = 15;  // Linux thread names hold 15 characters plus the terminator
  std::string tail = std::to_string(id) + "-" + std::string(role);
  std::string full = "pty-" + tail;
  if (full.size() <= kLimit) return full;
  // Cutting from the front keeps the role readable: "4294967295-write" has 16 characters and
  // becomes "294967295-write".
  return tail.size() <= kLimit ? tail : tail.substr(tail.size() - kLimit);
}

std::optional<std::string> busy_program(int foreground_group, int shell_group, std::string_view comm) {
  if (foreground_group <= 0 || foreground_group == shell_group) return std::nullopt;
  comm = comm.substr(0, comm.find('\n'));
  if (comm.size() > kProgramNameLimit) comm = comm.substr(0, kProgramNameLimit);
  std::string name;
  // Bytes from 0x80 up become '?' whether char is signed or not: as negative values they fail the
  // first test, as large ones the second.
  for (char c : comm) name += c >= 0x20 && c < 0x7f ? c : '?';
  return name;
}

}  // namespace orvane::pty
