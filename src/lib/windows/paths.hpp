#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace orvane::windows {

// The folders of a Windows PATH value: entries separated by semicolons, where a double-quoted
// part may hold semicolons and loses its quotes. Empty entries are dropped: an empty entry would
// make a search look in whatever the current folder happens to be.
std::vector<std::string> split_path_list(std::string_view value);

// "{folder}\{name}" without doubling a separator the folder already ends with.
std::string join(std::string_view folder, std::string_view name);

// One argument of a command line, quoted so that the C runtime's parser (CommandLineToArgvW)
// reads it back unchanged.
std::string quote_argument(const std::string& arg);

}  // namespace orvane::windows
