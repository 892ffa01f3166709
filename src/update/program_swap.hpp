#pragma once
// The step of an install that puts a checked download in the program's place, and the clean-up of
// what it leaves behind. One file per system: program_swap_posix.cpp and program_swap_windows.cpp.
#include <expected>
#include <filesystem>
#include <string>

namespace orvane::update {

// Puts `downloaded` (a file in the program's folder) in `program`'s place, with the program's
// permissions: the path holds either the old or the new program, also after a failure. A running
// program is replaced too: on Windows, where a running .exe can be renamed but not replaced, the
// old one is first moved aside (program_aside.hpp) and moved back when the download can't take its
// place. The text of a failure is whole.
std::expected<void, std::string> replace_program(const std::filesystem::path& downloaded,
                                                 const std::filesystem::path& program);

// Removes the programs that earlier installs moved aside beside `program`; one still running is
// left for a later start (and, where the system allows it, for the next reboot). Failures are
// quiet. Nothing to do on POSIX, where the old program's file is gone with the rename.
void remove_replaced_programs(const std::filesystem::path& program);

}  // namespace orvane::update
