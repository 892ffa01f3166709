/*
 * Pure text handling for Windows paths and command lines: nothing here touches the file system or
 * keeps state between calls.
 */
#include "lib/windows/paths.hpp"

namespace orvane::windows {

std::vector<std::string> split_path_list(std::string_view value) {
  std::vector<std::string> folders;
  std::string current;
  bool quoted = false;
  for (char c : value) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ';' && !quoted) {
      if (!current.empty()) folders.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) folders.push_back(std::move(current));
  return folders;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  path += name;
  return path;
}

std::string quote_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes matter only before a quote: there n of them become 2n + 1, the last one escaping
    // the quote. So x\"y turns into "x\\\"y".
    if (c == '"')
      out.append(backslashes * 2 + 1, '\\');
    else
      out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}

}  // namespace orvane::windows
