/*
 * Checks the window state and session functions through the text they write and read: good values
 * come back equal, and damaged input gives the default or loses only its damaged entries.
 * Geometries are written by position, in the order x, y, width, height, maximized, fullscreen,
 * decorated. The placement and restore tests loop over tables of cases and print the input of a
 * failing one, so a further case is one more row.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(WindowState, RoundTripsWithoutVisibility) {
  WindowStates states{{"main", {10, 20, 1180, 740, false, false, false}},
                      {"orvane-1", {0, 0, 800, 600, true, false, false}}};
  std::string text = serialize_window_states(states);
  // The search covers the whole text, labels included, so no label above may contain this word.
  EXPECT_EQ(text.find("visible"), std::string::npos);
  EXPECT_EQ(parse_window_states(text), states);
}

TEST(WindowState, IgnoresVisibilityAndBadEntries) {
  auto states = parse_window_states(R"({
    "main": {"x": 5, "y": 6, "width": 900, "height": 500, "visible": true, "maximized": true},
    "broken": {"width": 0, "height": 500},
    "junk": 42
  })");
  ASSERT_EQ(states.size(), 1u);
  // The entry has no "decorated", which therefore reads as false.
  EXPECT_EQ(states.at("main"), (WindowGeometry{5, 6, 900, 500, true, false, false}));
  EXPECT_TRUE(parse_window_states("{not json").empty());
  EXPECT_TRUE(parse_window_states("").empty());
}

// The first text is balanced, and its entry is an array that would be skipped even if read in
// full. What counts is that reading 100,000 levels comes back at all instead of running out of
// stack.
TEST(WindowState, DeeplyNestedFileReadsAsNoState) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_TRUE(parse_window_states(R"({"main":)" + deep + "}").empty());
  EXPECT_TRUE(parse_window_states(std::string(100'000, '{')).empty());
}

TEST(Cascade, StepsFromTheOpenerAndStaysOnItsMonitor) {
  const ScreenArea left{0, 0, 1600, 1000};
  // Starts at 1600 rather than 0, so a mix-up of the area's start with the screen's origin shows.
  // From x 2100 a window 800 wide would end at 2932, past 2880, and goes to 1600.
  const ScreenArea right{1600, 0, 1280, 1000};
  struct Case {
    WindowGeometry opener;
    ScreenArea area;
    WindowGeometry want;
  };
  const Case cases[] = {
      {{100, 50, 1180, 740, false, false, false}, left, {132, 82, 1180, 740, false, false, false}},
      {{0, 0, 800, 600, true, true, false}, left, {32, 32, 800, 600, false, false, false}},
      // Past the right or the bottom edge it starts again at that edge of the work area.
      {{400, 100, 1180, 740, false, false, false}, left, {0, 132, 1180, 740, false, false, false}},
      {{100, 250, 1180, 740, false, false, false}, left, {132, 0, 1180, 740, false, false, false}},
      {{2100, 240, 800, 740, false, false, false}, right, {1600, 0, 800, 740, false, false, false}},
      {{1700, 10, 800, 600, false, false, false}, right, {1732, 42, 800, 600, false, false, false}},
      // No larger than the work area.
      {{0, 0, 2000, 1200, false, false, false}, left, {0, 0, 1600, 1000, false, false, false}},
      // An opener left of the area (partly off screen) opens inside it.
      {{-300, 0, 800, 600, false, false, false}, left, {0, 32, 800, 600, false, false, false}},
  };
  for (const auto& c : cases) {
    WindowGeometry got = cascade_from(c.opener, c.area);
    EXPECT_EQ(got, c.want) << c.opener.x << "," << c.opener.y << " -> " << got.x << "," << got.y << " " << got.width
                           << "x" << got.height;
  }
}

TEST(Session, KeepsObjectLayoutsInOrderWithinTheLimits) {
  const Json first = {{"version", 1}, {"tabs", Json::array({{{"focused", 0}}})}};
  const Json second = {{"version", 1}, {"active", 2}};
  EXPECT_EQ(parse_session(serialize_session({first, second})), (std::vector<Json>{first, second}));

  // The string alone fills the limit; the key, quotes and braces around it take the layout 8 bytes
  // over.
  const std::string big(kMaxLayoutBytes, 'x');
  auto read = parse_session(R"({"version":1,"windows":[1,"x",null,[],{"a":")" + big + R"("},{"kept":true}]})");
  EXPECT_EQ(read, (std::vector<Json>{{{"kept", true}}}));

  // Writing sets no limit: all 21 layouts go into the text, and reading stops at 16.
  std::vector<Json> many(kMaxSessionWindows + 5, Json::object());
  EXPECT_EQ(parse_session(serialize_session(many)).size(), kMaxSessionWindows);
  // The texts fail at different checks: "[]" parses but is no object, and the last one has a
  // "windows" that is no array.
  for (std::string_view bad : {"", "{", "[]", R"({"windows":{}})"}) EXPECT_TRUE(parse_session(bad).empty()) << bad;
}

// A missing key and a value of the wrong type, such as the string "no", both leave restoring on.
TEST(Session, OnlyAnExplicitFalseTurnsRestoringOff) {
  const std::pair<std::string_view, bool> cases[] = {
      {"", true},
      {"{broken", true},
      {R"({"terminal":{}})", true},
      {R"({"terminal":{"restoreSession":"no"}})", true},
      {R"({"terminal":{"restoreSession":true}})", true},
      {R"({"terminal":{"restoreSession":false}})", false},
  };
  for (auto [text, enabled] : cases) EXPECT_EQ(session_restore_enabled(text), enabled) << text;
}

}  // namespace
}  // namespace orvane::shell
