/*
 * Builds and recognises the file names given to a program that was moved aside. Both functions
 * spell out the same pattern, so a change to one has to be made in the other, or the names built
 * are no longer recognised.
 */
#include "update/program_aside.hpp"

#include <algorithm>
#include <string>

namespace orvane::update {
namespace {

using Name = std::filesystem::path::string_type;

// The path's own string type is wide on Windows and narrow on POSIX; going through a path gives
// the literal in whichever type applies.
Name native(const char* ascii) { return std::filesystem::path(ascii).native(); }

}  // namespace

std::filesystem::path program_aside_path(const std::filesystem::path& program, std::uint32_t process,
                                         std::uint64_t stamp) {
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + std::to_string(...).
  std::string tag = ".";
  tag += std::to_string(process);
  tag += '-';
  tag += std::to_string(stamp);
  tag += ".old";
  return program.parent_path() / (program.filename().native() + native(tag.c_str()));
}

bool is_program_aside(const std::filesystem::path& program, const std::filesystem::path& candidate) {
  const Name prefix = program.filename().native() + native(".");
  const Name suffix = native(".old");
  const Name name = candidate.filename().native();
  // Checked before the substr below, whose length would otherwise wrap round. For
  // "orvane.exe.old", 14 characters against 11 + 4, prefix and suffix would share a dot.
  if (program.filename().empty() || name.size() <= prefix.size() + suffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(suffix)) return false;
  // Between them: two decimal numbers joined by a dash.
  const Name tag = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const auto dash = tag.find(native("-"));
  auto digits = [](auto first, auto last) {
    return first != last && std::all_of(first, last, [](auto c) { return c >= '0' && c <= '9'; });
  };
  // The split is at the first dash, so "1-2-3" fails: its second half, "2-3", isn't all digits.
  return dash != Name::npos && digits(tag.begin(), tag.begin() + static_cast<std::ptrdiff_t>(dash)) &&
         digits(tag.begin() + static_cast<std::ptrdiff_t>(dash) + 1, tag.end());
}

}  // namespace orvane::update
