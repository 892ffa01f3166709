#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pty/pty_spec.hpp"

namespace orvane::pty {

struct PtySize {
  std::uint16_t cols = 1;
  std::uint16_t rows = 1;
  bool operator==(const PtySize&) const = default;
};

// A terminal is never narrower or lower than one cell.
PtySize floor_size(std::uint16_t cols, std::uint16_t rows);

// Sets `name` to `value`, replacing a variable of the same name in place or appending it.
void set_variable(EnvVars& vars, std::string_view name, std::string value);
const std::string* find_variable(const EnvVars& vars, std::string_view name);

// The environment of a new session: the base environment, then the terminal's identification
// (TERM_PROGRAM, TERM_PROGRAM_VERSION, COLORTERM), then `defaults` for variables still unset,
// then the PtySpec's own entries, which win over everything before them.
EnvVars session_environment(EnvVars base, std::string_view version, const EnvVars& defaults, const EnvVars& spec_env);

// The start folder: `cwd` when it names an existing folder, else the profile folder.
std::filesystem::path start_folder(const std::optional<std::string>& cwd,
                                   const std::function<bool(const std::filesystem::path&)>& is_folder,
                                   const std::filesystem::path& profile);

// Finds a bare program name in the folders of `path_value` (colon-separated; empty entries are
// skipped, relative ones are taken from `start`). A command containing '/' is returned as is.
// nullopt when no folder holds an executable of that name.
std::optional<std::string> find_program(std::string_view command, std::string_view path_value,
                                        const std::filesystem::path& start,
                                        const std::function<bool(const std::string&)>& is_executable);

// "pty-{id}-{role}", shortened to "{id}-{role}" when the system's 15-character limit on thread
// names would cut it.
std::string session_thread_name(std::uint32_t id, std::string_view role);

// The longest program name a busy terminal is reported with.
inline constexpr std::size_t kProgramNameLimit = 64;

// What a terminal runs in the foreground when that is not its own shell: the name the system
// gives for the foreground process group (`comm`, as /proc has it), cut at its line end and at
// kProgramNameLimit bytes, anything but printable ASCII shown as '?'. nullopt when the terminal
// has no foreground group or the shell's own group is in the foreground.
std::optional<std::string> busy_program(int foreground_group, int shell_group, std::string_view comm);

}  // namespace orvane::pty
