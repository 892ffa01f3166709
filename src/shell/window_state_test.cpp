#include "shell/window_state.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(WindowState, RoundTripsWithoutVisibility) {
  WindowStates states{{"main", {10, 20, 1180, 740, false, false, false}},
                      {"orvane-1", {0, 0, 800, 600, true, false, false}}};
  std::string text = serialize_window_states(states);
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
  EXPECT_EQ(states.at("main"), (WindowGeometry{5, 6, 900, 500, true, false, false}));
  EXPECT_TRUE(parse_window_states("{not json").empty());
  EXPECT_TRUE(parse_window_states("").empty());
}

TEST(WindowState, DeeplyNestedFileReadsAsNoState) {
  const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_TRUE(parse_window_states(R"({"main":)" + deep + "}").empty());
  EXPECT_TRUE(parse_window_states(std::string(100'000, '{')).empty());
}

}  // namespace
}  // namespace orvane::shell
