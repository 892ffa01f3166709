/*
 * Turns a link's text into a usable path, refusing relative text and dropping a deleted mark when
 * the plain path exists.
 */
#include "ssh/askpass_program.hpp"

#include <string_view>

namespace orvane::ssh {

std::optional<std::string> executable_from_link(const std::string& link, bool (*exists)(const std::string&)) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (link.empty() || link.front() != '/') return std::nullopt;
  // A file whose real name ends this way is kept.
  if (link.ends_with(kDeleted) && !exists(link)) {
    std::string current = link.substr(0, link.size() - kDeleted.size());
    if (exists(current)) return current;
    return std::nullopt;
  }
  return link;
}

}  // namespace orvane::ssh
