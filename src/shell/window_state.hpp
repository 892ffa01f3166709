#pragma once
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge/json.hpp"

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

// A rectangle of the screen in root coordinates: a monitor's work area.
struct ScreenArea {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// How far right and down a window opened from another one sits from it.
inline constexpr int kCascadeStep = 32;

// Where a window opened from `opener` goes: `step` pixels right and down from it, with its size
// (no larger than `area`, the opener's monitor's work area). Along an axis where it would leave
// the area it starts again at the area's edge. It opens neither maximized nor fullscreen.
WindowGeometry cascade_from(const WindowGeometry& opener, const ScreenArea& area, int step = kCascadeStep);

// The state file's name inside the data directory.
inline constexpr std::string_view kWindowStateFile = ".window-state.json";

// Reads the file's text; unreadable or partly invalid content gives what could be read
// (entries with a missing or non-positive size are dropped).
WindowStates parse_window_states(std::string_view text);
std::string serialize_window_states(const WindowStates& states);

// The windows open when the program last ended, in the order they were opened, each with the
// layout its page saved (tabs, panes and folders, in the page's own JSON, kept as it is).
inline constexpr std::string_view kSessionFile = ".session.json";
// At most this many windows come back, and a page's layout may be at most this long as JSON.
inline constexpr std::size_t kMaxSessionWindows = 16;
inline constexpr std::size_t kMaxLayoutBytes = 256 * 1024;

// Layouts that are not JSON objects or are too long are left out; unreadable text gives none.
std::vector<Json> parse_session(std::string_view text);
std::string serialize_session(const std::vector<Json>& layouts);

// Whether the settings file's text lets the last session come back: only an explicit false for
// terminal.restoreSession turns it off.
bool session_restore_enabled(std::string_view settings_text);

}  // namespace orvane::shell
