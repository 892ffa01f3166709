// What a downloaded copy means against this PC's side, as a table.
#include "cloud/sync_rules.hpp"

#include <gtest/gtest.h>

#include "cloud/cloud_test_support.hpp"

namespace orvane::cloudsync {
namespace {

// The nested braces of each row fill LocalSide in declaration order: known_version, known_digest,
// dirty, has_content, file_digest. Reordering those fields would change what the rows mean.
struct RemoteCase {
  const char* name;
  LocalSide local;
  std::int64_t version;
  std::string digest;
  RemoteVerdict verdict;
};

// GoogleTest finds this by argument-dependent lookup, so a failing case prints its name instead of
// raw bytes.
void PrintTo(const RemoteCase& c, std::ostream* out) { *out << c.name; }

class JudgingACloudCopy : public ::testing::TestWithParam<RemoteCase> {};

TEST_P(JudgingACloudCopy, GivesItsVerdict) {
  EXPECT_EQ(judge_remote(GetParam().local, GetParam().version, GetParam().digest), GetParam().verdict);
}

// Several rows pin the order of the checks. In this_pcs_own_bytes, version 4 over a dirty 3 would
// be a Conflict if the file digest d4 were not compared first; in older_with_local_changes, 3 < 5
// returns before dirty is looked at. The names become test name suffixes, so they must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, JudgingACloudCopy,
    ::testing::Values(
        RemoteCase{"newer_over_an_unchanged_pc", {3, "d3", false, true, "d3"}, 4, "d4", RemoteVerdict::Apply},
        RemoteCase{"newer_over_local_changes", {3, "d3", true, true, "dl"}, 4, "d4", RemoteVerdict::Conflict},
        RemoteCase{"first_sync_with_connections", {0, "", false, true, "dl"}, 4, "d4", RemoteVerdict::Conflict},
        RemoteCase{"first_sync_without_connections", {0, "", false, false, "dl"}, 4, "d4", RemoteVerdict::Apply},
        RemoteCase{"this_pcs_own_bytes", {3, "d3", true, true, "d4"}, 4, "d4", RemoteVerdict::AlreadyHeld},
        RemoteCase{"older_than_known", {5, "d5", false, true, "d5"}, 3, "d3", RemoteVerdict::ServiceWentBack},
        RemoteCase{"older_with_local_changes", {5, "d5", true, true, "dl"}, 3, "d3", RemoteVerdict::ServiceWentBack},
        RemoteCase{"known_version_known_bytes", {5, "d5", true, true, "dl"}, 5, "d5", RemoteVerdict::Unchanged},
        RemoteCase{"known_version_other_bytes", {5, "d5", false, true, "d5"}, 5, "dx", RemoteVerdict::Conflict},
        RemoteCase{"known_version_bytes_never_seen", {5, "", false, true, "dl"}, 5, "dx", RemoteVerdict::Unchanged}),
    [](const auto& info) { return std::string(info.param.name); });

// The first two vaults hold different connections yet must count as the same seal: only salt,
// wrapped key and iterations are compared, not the contents.
TEST(SealedDifferently, TellsASealSetAgainFromTheSameSeal) {
  const std::string one = testing::sealed_vault({testing::conn("A1", "alpha.example")});
  const std::string other = testing::sealed_vault({testing::conn("B1", "bravo.example")});
  const std::string resealed = testing::resealed_vault({testing::conn("A1", "alpha.example")});
  EXPECT_FALSE(sealed_differently(one, other));
  EXPECT_TRUE(sealed_differently(one, resealed));
  // Unparseable text and a plain vault both yield no envelope, tried once on each side.
  EXPECT_FALSE(sealed_differently(one, "not a vault"));
  EXPECT_FALSE(sealed_differently(R"({"connections": [], "encryption": "none", "version": 1})", resealed));
}

}  // namespace
}  // namespace orvane::cloudsync
