/*
 * Works out how a program is started: which variables it gets, which file is run and how its
 * arguments become one line. merge_environment lays the registry's variables over those of the
 * process, and environment_block turns such a list into a single block. find_program asks the
 * caller's is_file about each candidate instead of touching the disk. Variable names are compared
 * through fold, which changes only a to z.
 */
#include "pty/conpty_launch_windows.hpp"

#include <algorithm>

#include "lib/windows/paths.hpp"

namespace orvane::pty::windows_launch {

namespace {

char fold(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string upper(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), fold);
  return out;
}

// A dot counts only in the last part of a path and with something after it: "a.b\tool" and "tool."
// have no extension, "tool.exe" has one.
bool has_extension(std::string_view name) {
  const auto slash = name.find_last_of("\\/");
  const auto dot = name.find_last_of('.');
  return dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash) && dot + 1 < name.size();
}

bool is_path(std::string_view command) { return command.find_first_of("\\/:") != std::string_view::npos; }

bool is_absolute(std::string_view path) {
  return path.starts_with("\\\\") || (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/'));
}

}  // namespace

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because std::equal with three iterators would read past the end
  // of a shorter b.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

void set_variable_ci(EnvVars& vars, std::string_view name, std::string value) {
  for (auto& [n, v] : vars) {
    if (same_name(n, name)) {
      v = std::move(value);
      return;
    }
  }
  vars.emplace_back(std::string(name), std::move(value));
}

const std::string* find_variable_ci(const EnvVars& vars, std::string_view name) {
  for (const auto& [n, v] : vars)
    if (same_name(n, name)) return &v;
  return nullptr;
}

EnvVars merge_environment(EnvVars process, const EnvVars& system, const EnvVars& user) {
  std::optional<std::string> system_path;
  for (const auto& [name, value] : system) {
    if (same_name(name, "USERNAME")) continue;
    if (same_name(name, "Path")) system_path = value;
    set_variable_ci(process, name, value);
  }
  for (const auto& [name, value] : user) {
    // With "old" in the process, "C:\W" in the system and "C:\U" for the user, the result is
    // "C:\W;C:\U"; "old" is already gone because the system pass replaced it.
    if (same_name(name, "Path") && system_path && !system_path->empty())
      set_variable_ci(process, name, *system_path + ";" + value);
    else
      set_variable_ci(process, name, value);
  }
  return process;
}

std::wstring environment_block(const EnvVars& vars, const std::function<std::wstring(std::string_view)>& widen) {
  EnvVars unique;
  for (const auto& [name, value] : vars)
    if (!name.empty()) set_variable_ci(unique, name, value);
  // The case chosen affects the order: "_" lies after "Z" but before "a", so "a_b" sorts after
  // "aab" here and would sort before it in lower case.
  std::stable_sort(unique.begin(), unique.end(),
                   [](const auto& a, const auto& b) { return upper(a.first) < upper(b.first); });
  std::wstring block;
  for (const auto& [name, value] : unique) {
    block += widen(name + "=" + value);
    block += L'\0';
  }
  // With no variables, this NUL and the next one make the two that end an empty block.
  if (unique.empty()) block += L'\0';
  block += L'\0';
  return block;
}

std::optional<std::string> find_program(std::string_view command, std::string_view path_value, std::string_view pathext,
                                        std::string_view start,
                                        const std::function<bool(const std::string&)>& is_file) {
  if (command.empty()) return std::nullopt;
  std::vector<std::string> extensions = windows::split_path_list(pathext);
  if (extensions.empty()) extensions = {".EXE"};
  auto try_folder = [&](const std::string& base) -> std::optional<std::string> {
    // An extension does not end the search: "tool.v2" is tried as it is, then as "tool.v2.EXE".
    if (has_extension(command) && is_file(base)) return base;
    for (const auto& ext : extensions)
      if (is_file(base + ext)) return base + ext;
    return std::nullopt;
  };
  if (is_path(command)) {
    std::string base = is_absolute(command) || start.empty() ? std::string(command) : windows::join(start, command);
    return try_folder(base);
  }
  for (const auto& folder : windows::split_path_list(path_value))
    if (auto found = try_folder(windows::join(folder, command))) return found;
  return std::nullopt;
}

std::string command_line(const std::string& command, const std::vector<std::string>& args) {
  std::string line = windows::quote_argument(command);
  for (const auto& a : args) line += " " + windows::quote_argument(a);
  return line;
}

}  // namespace orvane::pty::windows_launch
