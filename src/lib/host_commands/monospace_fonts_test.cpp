/*
 * Checks the tidying of family names on fixed input, then the fontconfig query against the fonts
 * installed on the machine that runs the tests.
 */
#include "lib/host_commands/monospace_fonts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace orvane::fonts {
namespace {

TEST(MonospaceFonts, TidiesTheNamesFontconfigGives) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
    std::vector<std::string> kept;
  };
  // In the first case the two equal DejaVu names merge, while the two Liberation spellings both
  // stay, capital L (76) before small l (108). The overlong case sets 201 bytes against 200 to pin
  // the limit as inclusive.
  const Case cases[] = {
      {"sorted without regard to case, each once",
       {"liberation Mono", "DejaVu Sans Mono", "Liberation Mono", "DejaVu Sans Mono"},
       {"DejaVu Sans Mono", "Liberation Mono", "liberation Mono"}},
      {"trimmed, empty ones dropped", {"  Noto Mono\t", "", " "}, {"Noto Mono"}},
      {"invalid UTF-8 dropped", {"Bad \xff Mono", "Good Mono"}, {"Good Mono"}},
      {"overlong names dropped",
       {std::string(kMaxFamilyBytes + 1, 'x'), std::string(kMaxFamilyBytes, 'y')},
       {std::string(kMaxFamilyBytes, 'y')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(tidy_family_names(c.names), c.kept);
  }
}

TEST(MonospaceFonts, KeepsAtMostTheLimit) {
  std::vector<std::string> names;
  // Starting at 1000 gives every number four digits, so text order equals numeric order: of 1000
  // to 1519, the names up to 1499 remain.
  for (std::size_t i = 0; i < kMaxFamilies + 20; ++i) names.push_back("Mono " + std::to_string(1000 + i));
  auto kept = tidy_family_names(names);
  ASSERT_EQ(kept.size(), kMaxFamilies);
  EXPECT_EQ(kept.front(), "Mono 1000");
}

// The real font configuration of this machine (scripts/apt-packages.txt installs the fonts).
TEST(MonospaceFonts, ListsTheInstalledMonospaceFamilies) {
  auto families = monospace_families();
  auto has = [&](const char* name) { return std::find(families.begin(), families.end(), name) != families.end(); };
  if (std::filesystem::exists("/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf")) {
    EXPECT_TRUE(has("DejaVu Sans Mono"));
  }
  EXPECT_TRUE(has("JetBrains Mono"));
  EXPECT_FALSE(has("JetBrains Mono Medium")) << "a face's first name stands for its family";
  EXPECT_FALSE(has("DejaVu Sans")) << "proportional families stay out";
  EXPECT_FALSE(has("Noto Color Emoji")) << "colour faces stay out";
  // Tidying a tidied list must change nothing, which shows that the query's result is already
  // sorted, trimmed and free of duplicates.
  EXPECT_EQ(families, tidy_family_names(families));
}

}  // namespace
}  // namespace orvane::fonts
