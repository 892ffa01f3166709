#include "shell/page_extension/memory_release.hpp"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

TEST(MemoryRelease, AnonymousResidentIsResidentLessShared) {
  struct Case {
    const char* statm;
    std::optional<std::size_t> want;
  };
  const Case cases[] = {
      {"1048576 40000 10000 700 0 90000 0\n", std::size_t{30000} * 4096},
      {"  5 3 3 1 0 2 0", std::size_t{0}},
      {"5 3", std::nullopt},            // no shared field
      {"5 3 4 1 0 2 0", std::nullopt},  // more shared than resident
      {"", std::nullopt},
      {"size resident shared", std::nullopt},
      {"5 3 -1 1 0 2 0", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(anonymous_resident_bytes(c.statm, 4096), c.want) << '"' << c.statm << '"';
  EXPECT_EQ(anonymous_resident_bytes("1 18446744073709551615 0", 4096), std::nullopt);
}

TEST(MemoryRelease, DueOnceTheProcessHasGrownByTheMarginSinceItsBase) {
  ReleaseSchedule releases(100);
  EXPECT_FALSE(releases.due(1000));  // the first measure is the base
  EXPECT_FALSE(releases.due(1099));
  EXPECT_TRUE(releases.due(1100));
  releases.released(1040);  // what the release left is the base now
  EXPECT_FALSE(releases.due(1139));
  EXPECT_TRUE(releases.due(1140));
  // A process that shrank (a large terminal closed) grows from its smaller size.
  EXPECT_FALSE(releases.due(600));
  EXPECT_FALSE(releases.due(699));
  EXPECT_TRUE(releases.due(700));
  // A release that freed nothing, as when the growth is live scrollback, waits for a further margin.
  releases.released(700);
  EXPECT_FALSE(releases.due(760));
}

}  // namespace
}  // namespace orvane::shell
