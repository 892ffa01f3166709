/*
 * Draws twice into buffers of equal size, from empty to 1 MiB, and compares the results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "lib/windows/system_random.hpp"

namespace orvane::windows {
namespace {

class SystemRandom : public ::testing::TestWithParam<std::size_t> {};

TEST_P(SystemRandom, FillsBuffersThatDifferBetweenDraws) {
  std::vector<std::uint8_t> a(GetParam()), b(GetParam());
  ASSERT_TRUE(fill_system_random(a));
  ASSERT_TRUE(fill_system_random(b));
  // Shorter draws could match by chance, and empty ones always do; at 16 bytes the odds are 1 in
  // 2^128.
  if (GetParam() >= 16) {
    EXPECT_NE(a, b);
    EXPECT_TRUE(std::any_of(a.begin(), a.end(), [](std::uint8_t x) { return x != 0; }));
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SystemRandom, ::testing::Values(0u, 16u, 32u, 1024u * 1024u));

}  // namespace
}  // namespace orvane::windows
