#pragma once
// The installed monospace font families, offered by the font setting's list.
#include <cstddef>
#include <string>
#include <vector>

namespace orvane::fonts {

// At most this many families, each at most this many bytes: the list comes from the system's fonts.
inline constexpr std::size_t kMaxFamilies = 500;
inline constexpr std::size_t kMaxFamilyBytes = 200;

// Family names as the list shows them: valid UTF-8 only, trimmed, none empty or longer than
// kMaxFamilyBytes, each once, sorted without regard to case, at most kMaxFamilies.
std::vector<std::string> tidy_family_names(const std::vector<std::string>& names);

// The monospace families fontconfig knows (the first name of each face), without colour faces.
// Reads the font configuration: run it off the UI thread.
std::vector<std::string> monospace_families();

}  // namespace orvane::fonts
