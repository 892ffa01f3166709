#pragma once
// Starting a helper program on Windows without a window, for what it prints.
#include <windows.h>

#include <string>
#include <vector>

namespace orvane::windows {

// Starts `program` with `args` (quoted by the system's rules) without a window: its standard
// output on `out`, an inheritable handle, and the null device for input and errors. Only those
// handles reach the child, so processes started at the same time by other threads never hold a
// pipe of theirs open. The process's handle, which the caller closes, or null when it could not
// be started.
HANDLE start_hidden(const std::string& program, const std::vector<std::string>& args, HANDLE out);

}  // namespace orvane::windows
