/*
 * Turns window geometry and session layouts into JSON text and back, and works out where a window
 * opened from another one goes. The readers share one pattern: text that does not parse to an
 * object gives the function's default, and unusable parts inside a good document are skipped one
 * by one, so callers get no error to handle. Nothing is kept between calls and no file is touched
 * here; text comes in and goes out.
 */
#include "shell/window_state.hpp"

#include <algorithm>

#include "lib/bridge/json_reader.hpp"

namespace orvane::shell {

WindowStates parse_window_states(std::string_view text) {
  WindowStates states;
  auto doc = read_json(text);
  if (!doc || !doc->is_object()) return states;
  for (const auto& item : doc->items()) {
    const Json& entry = item.value();
    if (!entry.is_object()) continue;
    // A number such as 12.5 or a quoted "900" is not an integer and gives the fallback, so a bad
    // coordinate becomes 0 while a bad size drops the whole entry below.
    auto num = [&](const char* key, int fallback) {
      auto it = entry.find(key);
      return it != entry.end() && it->is_number_integer() ? it->get<int>() : fallback;
    };
    auto flag = [&](const char* key) {
      auto it = entry.find(key);
      return it != entry.end() && it->is_boolean() && it->get<bool>();
    };
    WindowGeometry g{num("x", 0),       num("y", 0),        num("width", 0),  num("height", 0),
                     flag("maximized"), flag("fullscreen"), flag("decorated")};
    if (g.width <= 0 || g.height <= 0) continue;
    states.emplace(item.key(), g);
  }
  return states;
}

std::string serialize_window_states(const WindowStates& states) {
  Json doc = Json::object();
  for (const auto& [label, g] : states) {
    doc[label] = Json{{"x", g.x},
                      {"y", g.y},
                      {"width", g.width},
                      {"height", g.height},
                      {"maximized", g.maximized},
                      {"fullscreen", g.fullscreen},
                      {"decorated", g.decorated}};
  }
  return doc.dump(2);
}

WindowGeometry cascade_from(const WindowGeometry& opener, const ScreenArea& area, int step) {
  WindowGeometry g = opener;
  g.maximized = false;
  g.fullscreen = false;
  // The size is cut before the position is worked out, because place tests the far edge with the
  // final size. An area without extent cuts nothing.
  if (area.width > 0) g.width = std::min(g.width, area.width);
  if (area.height > 0) g.height = std::min(g.height, area.height);
  // Handles one axis. With a step of 32 and an area from 0 to 1600, a window 1180 wide opened from
  // 400 would end at 432 + 1180 = 1612, so it goes to 0.
  auto place = [step](int from, int size, int start, int extent) {
    const int at = from + step;
    if (extent <= 0) return at;
    return at < start || at + size > start + extent ? start : at;
  };
  g.x = place(opener.x, g.width, area.x, area.width);
  g.y = place(opener.y, g.height, area.y, area.height);
  return g;
}

std::vector<Json> parse_session(std::string_view text) {
  std::vector<Json> layouts;
  auto doc = read_json(text);
  if (!doc || !doc->is_object()) return layouts;
  auto windows = doc->find("windows");
  if (windows == doc->end() || !windows->is_array()) return layouts;
  for (const auto& layout : *windows) {
    // Counts the layouts kept, not the entries read, so rejected ones use up no place.
    if (layouts.size() == kMaxSessionWindows) break;
    // The length is taken from the compact dump, so spacing in the file does not count.
    if (layout.is_object() && layout.dump().size() <= kMaxLayoutBytes) layouts.push_back(layout);
  }
  return layouts;
}

std::string serialize_session(const std::vector<Json>& layouts) {
  return Json{{"version", 1}, {"windows", layouts}}.dump();
}

bool session_restore_enabled(std::string_view settings_text) {
  auto doc = read_json(settings_text);
  if (!doc || !doc->is_object()) return true;
  auto terminal = doc->find("terminal");
  if (terminal == doc->end() || !terminal->is_object()) return true;
  auto restore = terminal->find("restoreSession");
  return restore == terminal->end() || !restore->is_boolean() || restore->get<bool>();
}

}  // namespace orvane::shell
