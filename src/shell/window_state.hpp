#pragma once
#include <map>
#include <string>
#include <string_view>

namespace orvane::shell {

// What is remembered of a window between runs. Visibility is deliberately not part of it: a
// window is shown only when its UI is ready.
struct WindowGeometry {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool maximized = false;
  bool fullscreen = false;
  bool decorated = false;
  bool operator==(const WindowGeometry&) const = default;
};

using WindowStates = std::map<std::string, WindowGeometry, std::less<>>;

// The state file's name inside the data directory.
inline constexpr std::string_view kWindowStateFile = ".window-state.json";

// Reads the file's text; unreadable or partly invalid content gives what could be read
// (entries with a missing or non-positive size are dropped).
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

}  // namespace orvane::shell
