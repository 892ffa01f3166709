#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace orvane::ssh {

// Which separator the key path is written with. Both rules are plain text work, so either can
// be exercised on any host; the running program uses native_path_style().
enum class PathStyle { Posix, Windows };
PathStyle native_path_style();

struct KeyPathContext {
  std::string home;  // this user's profile folder
  PathStyle style = native_path_style();
  std::function<bool(const std::string&)> exists;  // does a file system entry of that path exist
};

// The key file the client gets with -i. "~" is the profile folder; "~/" and "~\" start a path
// inside it (the rest rewritten with the platform separator). When that path is missing and the
// text contains "/.ssh/", the same name in this user's .ssh folder is tried, so that a key path
// saved on another computer (/home/someone/.ssh/id_ed25519) still finds the local key. When
// neither exists the first form is returned and the client reports the missing file.
std::string resolve_key_path(std::string_view identity_file, const KeyPathContext& context);

}  // namespace orvane::ssh
