/*
 * Turns the identity file text into a path by rewriting text; the disk is consulted only through
 * the caller's exists callback. The expanded text is tried first, then its tail placed under the
 * home's .ssh folder.
 */
#include "ssh/key_path.hpp"

#include <algorithm>

#include "lib/text/white_space.hpp"

namespace orvane::ssh {

namespace {

char separator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

// Rewrites the other style's separator into this one's.
std::string with_separators(std::string_view rest, PathStyle style) {
  std::string out(rest);
  char sep = separator(style);
  char foreign = style == PathStyle::Windows ? '/' : '\\';
  std::replace(out.begin(), out.end(), foreign, sep);
  return out;
}

std::string join(const std::string& base, std::string_view rest, PathStyle style) {
  std::string out = base;
  char sep = separator(style);
  // Windows accepts either separator at the end, so "C:\" and "id" give "C:\id". An empty base
  // still gets a separator, giving "\id".
  bool base_ends = !out.empty() && (out.back() == sep || (style == PathStyle::Windows && out.back() == '/'));
  if (!base_ends) out += sep;
  out += rest;
  return out;
}

}  // namespace

PathStyle native_path_style() {
#ifdef _WIN32
  return PathStyle::Windows;
#else
  return PathStyle::Posix;
#endif
}

std::string resolve_key_path(std::string_view identity_file, const KeyPathContext& context) {
  std::string_view p = text::trim_white_space(identity_file);
  std::string path;
  if (p == "~") {
    path = context.home;
  } else if (p.starts_with("~/") || p.starts_with("~\\")) {
    path = join(context.home, with_separators(p.substr(2), context.style), context.style);
  } else {
    path = std::string(p);
  }
  // An empty std::function throws when called, so without a callback the expanded path is returned
  // unchecked.
  if (context.exists && context.exists(path)) return path;

  constexpr std::string_view kSshFolder = "/.ssh/";
  // The first match counts, and only with forward slashes: "/home/ana/.ssh/work/id" leaves
  // "work/id" to be placed under this home.
  if (auto at = p.find(kSshFolder); at != std::string_view::npos) {
    std::string in_ssh = join(context.home, ".ssh", context.style);
    std::string alternative =
        join(in_ssh, with_separators(p.substr(at + kSshFolder.size()), context.style), context.style);
    if (context.exists && context.exists(alternative)) return alternative;
  }
  return path;
}

}  // namespace orvane::ssh
