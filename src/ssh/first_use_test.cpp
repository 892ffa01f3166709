#include "ssh/first_use.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "ssh/testing/test_sshd.hpp"

namespace orvane::ssh {
namespace {

namespace fs = std::filesystem;

class FirstUse : public ::testing::Test {
 protected:
  testing::TempDir dir;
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
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(FirstUse, OnlyWellFormedTokens) {
  for (std::string token : {"", "../../x", "ABCDEF0123456789ABCDEF0123456789", "0123456789abcdef",
                            "0123456789abcdef0123456789abcdef/", "0123456789abcdef0123456789abcdeg"}) {
    EXPECT_FALSE(is_launch_token(token)) << token;
    EXPECT_FALSE(claim_first_use(token, folder)) << token;
  }
  EXPECT_TRUE(is_launch_token(new_launch_token()));
}

// A folder this process did not make private holds the secret back, rather than trusting
// markers someone else could add or remove.
TEST_F(FirstUse, AnUntrustedFolderHoldsTheSecretBack) {
  std::string token = new_launch_token();
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(claim_first_use(token, folder));
  ::chmod(folder.c_str(), 0700);
  ::chmod(folder.parent_path().c_str(), 0777);
  EXPECT_FALSE(claim_first_use(token, folder));
  ::chmod(folder.parent_path().c_str(), 0700);
  EXPECT_TRUE(claim_first_use(token, folder));
}

TEST_F(FirstUse, AFolderPlantedAsALinkHoldsTheSecretBack) {
  fs::create_directory(dir.path() / "elsewhere");
  ::chmod((dir.path() / "elsewhere").c_str(), 0700);
  fs::create_directory_symlink(dir.path() / "elsewhere", folder);
  EXPECT_FALSE(claim_first_use(new_launch_token(), folder));
}

TEST_F(FirstUse, AFolderOfAnotherUserHoldsTheSecretBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(claim_first_use(new_launch_token(), folder));
}

TEST_F(FirstUse, MarkersOlderThanADayAreRemoved) {
  std::string old_token = new_launch_token();
  ASSERT_TRUE(claim_first_use(old_token, folder));
  fs::last_write_time(folder / old_token, fs::file_time_type::clock::now() - std::chrono::hours(25));
  std::string recent = new_launch_token();
  ASSERT_TRUE(claim_first_use(recent, folder));
  EXPECT_FALSE(fs::exists(folder / old_token));
  EXPECT_TRUE(fs::exists(folder / recent));
}

TEST(FirstUseFolder, RuntimeFolderElseTemporaryFolder) {
  EXPECT_EQ(first_use_folder(MapEnvironment{{"XDG_RUNTIME_DIR", "/run/user/7"}}), "/run/user/7/orvane/askpass");
  EXPECT_EQ(first_use_folder(MapEnvironment{{"XDG_RUNTIME_DIR", "rel"}, {"TMPDIR", "/t"}}),
            "/t/orvane-" + std::to_string(::geteuid()) + "/askpass");
}

}  // namespace
}  // namespace orvane::ssh
