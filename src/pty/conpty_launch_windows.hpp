#pragma once
// The rules of starting a program on Windows, free of system calls so that they can be tested
// with made-up folders and variables.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "pty/pty_spec.hpp"

namespace orvane::pty::windows_launch {

// Windows variable names compare without regard to (ASCII) case.
bool same_name(std::string_view a, std::string_view b);
// Sets `name`, replacing a variable of the same name in any case (which keeps its spelling).
void set_variable_ci(EnvVars& vars, std::string_view name, std::string value);
const std::string* find_variable_ci(const EnvVars& vars, std::string_view name);

// The base environment of a session: the host's own variables, then the system's from the
// registry (all but USERNAME), then the user's, which replace the system's, except that the user's
// Path is appended to the system's with a ";" between them.
EnvVars merge_environment(EnvVars process, const EnvVars& system, const EnvVars& user);

// The block CreateProcessW takes: "name=value" strings, each ended by a NUL, sorted by name
// without regard to case, one per name (the last one given wins), and a final NUL.
std::wstring environment_block(const EnvVars& vars, const std::function<std::wstring(std::string_view)>& widen);

// The program file for `command`: a path (it holds "\", "/" or ":") is taken from `start` when
// relative; a bare name is looked up in the folders of `path_value`. Either way the name itself is
// tried first when it has an extension, then with each extension of `pathext` (";"-separated,
// ".EXE" when empty). nullopt when no candidate is a file.
std::optional<std::string> find_program(std::string_view command, std::string_view path_value, std::string_view pathext,
                                        std::string_view start, const std::function<bool(const std::string&)>& is_file);

// The command line of `command` and `args`, each quoted for CommandLineToArgvW.
std::string command_line(const std::string& command, const std::vector<std::string>& args);

}  // namespace orvane::pty::windows_launch
