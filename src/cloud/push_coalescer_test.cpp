// The upload deadline on an injected clock: every change pushes it back, so a burst uploads once.
#include <gtest/gtest.h>

#include <vector>

#include "cloud/push_coalescer.hpp"

namespace orvane::cloudsync {
namespace {

using std::chrono::milliseconds;

struct BurstCase {
  const char* name;
  std::vector<int> changes_ms;  // when the vault changed
  std::vector<int> uploads_ms;  // when the uploads happen, at a clock looked at every 100 ms
};

void PrintTo(const BurstCase& c, std::ostream* out) { *out << c.name; }

class UploadDeadline : public ::testing::TestWithParam<BurstCase> {};

TEST_P(UploadDeadline, UploadsOnceAfterTheLastChange) {
  PushDeadline deadline(milliseconds(1500));
  const auto start = PushDeadline::Clock::time_point{};
  std::vector<int> uploads;
  std::size_t next_change = 0;
  for (int now = 0; now <= 10'000; now += 100) {
    while (next_change < GetParam().changes_ms.size() && GetParam().changes_ms[next_change] <= now)
      deadline.touch(start + milliseconds(GetParam().changes_ms[next_change++]));
    if (deadline.take_due(start + milliseconds(now))) uploads.push_back(now);
  }
  EXPECT_EQ(uploads, GetParam().uploads_ms);
}

INSTANTIATE_TEST_SUITE_P(Cases, UploadDeadline,
                         ::testing::Values(BurstCase{"one_change", {0}, {1500}},
                                           BurstCase{"three_saves_within_a_second", {0, 400, 900}, {2400}},
                                           BurstCase{"a_change_just_before_the_deadline", {0, 1400}, {2900}},
                                           BurstCase{"two_bursts_apart", {0, 300, 5000}, {1800, 6500}},
                                           BurstCase{"no_change", {}, {}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace orvane::cloudsync
