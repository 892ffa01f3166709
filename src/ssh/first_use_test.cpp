/*
 * Checks claiming by its visible results: the returned answers and the marker files left in a
 * temporary folder. Each test gets a fresh directory holding only the parent folder, and the first
 * valid claim makes the marker folder itself.
 */
#include "ssh/first_use.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "lib/testing/temp_dir.hpp"

namespace orvane::ssh {
namespace {

namespace fs = std::filesystem;

// The cases every system shares (first_use_posix_test.cpp and first_use_windows_test.cpp hold
// the checks of the folder's owner and access).
class FirstUse : public ::testing::Test {
 protected:
  orvane::testing::TempDir dir;
  fs::path folder = dir.path() / "orvane" / "askpass";
  void SetUp() override { fs::create_directory(dir.path() / "orvane"); }
};

TEST_F(FirstUse, EachTokenIsClaimedOnce) {
  std::string a = new_launch_token();
  std::string b = new_launch_token();
  EXPECT_NE(a, b);
  EXPECT_TRUE(claim_first_use(a, folder));
  EXPECT_FALSE(claim_first_use(a, folder));
  EXPECT_TRUE(claim_first_use(b, folder));
}

TEST_F(FirstUse, OnlyWellFormedTokens) {
  // In turn: empty, a path, upper-case digits, 16 digits instead of 32, a 33rd character, and a
  // last character just past f.
  for (std::string token : {"", "../../x", "ABCDEF0123456789ABCDEF0123456789", "0123456789abcdef",
                            "0123456789abcdef0123456789abcdef/", "0123456789abcdef0123456789abcdeg"}) {
    EXPECT_FALSE(is_launch_token(token)) << token;
    EXPECT_FALSE(claim_first_use(token, folder)) << token;
  }
  EXPECT_TRUE(is_launch_token(new_launch_token()));
}

TEST_F(FirstUse, AFileInPlaceOfTheFolderHoldsTheSecretBack) {
  // The temporary stream closes at the end of the statement, so the file is in place before the
  // claim.
  std::ofstream(folder) << "planted";
  EXPECT_FALSE(claim_first_use(new_launch_token(), folder));
}

TEST_F(FirstUse, MarkersOlderThanADayAreRemoved) {
  std::string old_token = new_launch_token();
  ASSERT_TRUE(claim_first_use(old_token, folder));
  // Backdated to 25 hours, one past the 24-hour lifetime; the sweep runs only with the next
  // successful claim, hence the second token.
  fs::last_write_time(folder / old_token, fs::file_time_type::clock::now() - std::chrono::hours(25));
  std::string recent = new_launch_token();
  ASSERT_TRUE(claim_first_use(recent, folder));
  EXPECT_FALSE(fs::exists(folder / old_token));
  EXPECT_TRUE(fs::exists(folder / recent));
}

}  // namespace
}  // namespace orvane::ssh
