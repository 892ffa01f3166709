#pragma once
// Where an install puts the program it replaces when the system won't let a running program be
// renamed over (Windows): a file beside it, on the same volume, removed at the next start.
#include <cstdint>
#include <filesystem>

namespace orvane::update {

// "<program's name>.<process>-<stamp>.old" in the program's folder; the two numbers keep two
// installs (or a copy left by one whose clean-up failed) from taking the same name.
std::filesystem::path program_aside_path(const std::filesystem::path& program, std::uint32_t process,
                                         std::uint64_t stamp);

// Whether `candidate` is a name program_aside_path gives for `program` (names only; the folder is
// not compared).
bool is_program_aside(const std::filesystem::path& program, const std::filesystem::path& candidate);

}  // namespace orvane::update
