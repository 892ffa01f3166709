#include "shell/gtk_theme.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::shell {
namespace {

TEST(GtkThemePreference, SwitchesOnlyWhenGtkIsAboutToDrawAndTheWishChanged) {
  std::vector<bool> applied;
  GtkThemePreference preference([&](bool dark) { applied.push_back(dark); });

  preference.before_gtk_draws();  // no wish yet: GTK keeps the desktop's choice
  preference.want(true);
  preference.want(false);
  preference.want(true);
  EXPECT_TRUE(applied.empty()) << "a wish alone must not make GTK reload its theme";

  preference.before_gtk_draws();
  preference.before_gtk_draws();
  EXPECT_EQ(applied, std::vector<bool>{true});

  preference.want(true);
  preference.before_gtk_draws();
  EXPECT_EQ(applied, std::vector<bool>{true}) << "the same wish again switches nothing";

  // Light is applied too, even first: the desktop's settings may have made GTK prefer dark.
  preference.want(false);
  preference.before_gtk_draws();
  EXPECT_EQ(applied, (std::vector<bool>{true, false}));

  GtkThemePreference fresh([&](bool dark) { applied.push_back(dark); });
  fresh.want(false);
  fresh.before_gtk_draws();
  EXPECT_EQ(applied, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace orvane::shell
