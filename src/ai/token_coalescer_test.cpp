#include "ai/token_coalescer.hpp"

#include <gtest/gtest.h>

namespace orvane::ai {
namespace {

using namespace std::chrono_literals;
using Clock = TokenCoalescer::Clock;

TEST(TokenCoalescer, TextWaitsForTheDeadlineSetByItsFirstPiece) {
  const Clock::time_point t0{};
  TokenCoalescer coalescer(40ms);
  EXPECT_FALSE(coalescer.deadline());
  coalescer.append("Hel", t0);
  EXPECT_EQ(coalescer.deadline(), t0 + 40ms);
  coalescer.append("lo", t0 + 30ms);  // a later piece moves no deadline
  EXPECT_EQ(coalescer.deadline(), t0 + 40ms);
  EXPECT_FALSE(coalescer.take_due(t0 + 39ms));
  EXPECT_EQ(coalescer.take_due(t0 + 40ms), "Hello");
  EXPECT_FALSE(coalescer.deadline());
  EXPECT_FALSE(coalescer.take_due(t0 + 200ms));

  // The next piece starts a new deadline from its own arrival.
  coalescer.append(" world", t0 + 100ms);
  EXPECT_EQ(coalescer.deadline(), t0 + 140ms);
  EXPECT_FALSE(coalescer.take_due(t0 + 139ms));
  EXPECT_EQ(coalescer.take_due(t0 + 500ms), " world");
}

TEST(TokenCoalescer, TheRestGoesOutBeforeTheEndWhetherDueOrNot) {
  const Clock::time_point t0{};
  TokenCoalescer coalescer(40ms);
  EXPECT_FALSE(coalescer.take_all());
  coalescer.append("", t0);  // nothing to send sets no deadline
  EXPECT_FALSE(coalescer.deadline());
  coalescer.append("tail", t0);
  EXPECT_EQ(coalescer.take_all(), "tail");
  EXPECT_FALSE(coalescer.deadline());
  EXPECT_FALSE(coalescer.take_all());
}

TEST(TokenCoalescer, AFastStreamGivesOneEventPerDelay) {
  const Clock::time_point t0{};
  TokenCoalescer coalescer(40ms);
  std::vector<std::string> sent;
  // A piece every millisecond for 200 ms, checked after each one as the stream does.
  for (int ms = 0; ms < 200; ++ms) {
    auto now = t0 + std::chrono::milliseconds(ms);
    coalescer.append("x", now);
    if (auto due = coalescer.take_due(now)) sent.push_back(*due);
  }
  if (auto rest = coalescer.take_all()) sent.push_back(*rest);
  EXPECT_EQ(sent, (std::vector<std::string>{std::string(41, 'x'), std::string(41, 'x'), std::string(41, 'x'),
                                            std::string(41, 'x'), std::string(36, 'x')}));
}

}  // namespace
}  // namespace orvane::ai
