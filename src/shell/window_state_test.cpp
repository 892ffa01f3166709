/*
 * Checks that window states and sessions survive writing and reading back, and that damaged input
 * falls back to defaults. Raw JSON strings stand in for file contents, so no files are touched.
 */
#include "shell/window_state.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(WindowState, RoundTripsWithoutVisibility) {
  WindowStates states{{"main", {10, 20, 1180, 740, false, false, false}},
                      {"orvane-1", {0, 0, 800, 600, true, false, false}}};
  std::string text = serialize_window_states(states);
  // Keeps visibility from slipping into the saved format.
  EXPECT_EQ(text.find("visible"), std::string::npos);
  EXPECT_EQ(parse_window_states(text), states);
}

TEST(WindowState, IgnoresVisibilityAndBadEntries) {
  auto states = parse_window_states(R"({
    "main": {"x": 5, "y": 6, "width": 900, "height": 500, "visible": true, "maximized": true},
    "broken": {"width": 0, "height": 500},
    "junk": 42
  })");
  // "broken" fails on its zero width and "junk" is not an object, so only "main" remains; its
  // missing "decorated" reads as false.
  ASSERT_EQ(states.size(), 1u);
  EXPECT_EQ(states.at("main"), (WindowGeometry{5, 6, 900, 500, true, false, false}));
  EXPECT_TRUE(parse_window_states("{not json").empty());
  EXPECT_TRUE(parse_window_states("").empty());
}

TEST(WindowState, DeeplyNestedFileReadsAsNoState) {
  // The brackets balance, so depth alone must make the reader give up, without exhausting the
  // stack.
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_TRUE(parse_window_states(R"({"main":)" + deep + "}").empty());
  EXPECT_TRUE(parse_window_states(std::string(100'000, '{')).empty());
}

TEST(Session, KeepsObjectLayoutsInOrderWithinTheLimits) {
  const Json first = {{"version", 1}, {"tabs", Json::array({{{"focused", 0}}})}};
  const Json second = {{"version", 1}, {"active", 2}};
  EXPECT_EQ(parse_session(serialize_session({first, second})), (std::vector<Json>{first, second}));

  // The wrapping {"a":""} adds 8 characters, which puts this layout 8 bytes over the limit.
  const std::string big(kMaxLayoutBytes, 'x');
  auto read = parse_session(R"({"version":1,"windows":[1,"x",null,[],{"a":")" + big + R"("},{"kept":true}]})");
  EXPECT_EQ(read, (std::vector<Json>{{{"kept", true}}}));

  // Of 21 valid layouts, 16 come back.
  std::vector<Json> many(kMaxSessionWindows + 5, Json::object());
  EXPECT_EQ(parse_session(serialize_session(many)).size(), kMaxSessionWindows);
  for (std::string_view bad : {"", "{", "[]", R"({"windows":{}})"}) EXPECT_TRUE(parse_session(bad).empty()) << bad;
}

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
