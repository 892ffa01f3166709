/*
 * Checks on a real file system how a claim treats the owner, mode and type of the marker folder
 * and its parent, and where that folder is placed. Each fixture test starts with an existing
 * parent and no marker folder, then either lets the claim make it or puts something unsuitable
 * there first.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "lib/testing/temp_dir.hpp"
#include "ssh/first_use.hpp"

namespace orvane::ssh {
namespace {

namespace fs = std::filesystem;

class FirstUsePosix : public ::testing::Test {
 protected:
  orvane::testing::TempDir dir;
  // Built from dir, so it must stay declared after it.
  fs::path folder = dir.path() / "orvane" / "askpass";
  void SetUp() override { fs::create_directory(dir.path() / "orvane"); }
};

TEST_F(FirstUsePosix, TheFolderIsMadeForTheOwnerOnly) {
  ASSERT_TRUE(claim_first_use(new_launch_token(), folder));
  struct stat st {};
  // lstat reports on the entry itself, so a link here would not pass with its target's mode.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A folder this process did not make private holds the secret back, rather than trusting
// markers someone else could add or remove.
TEST_F(FirstUsePosix, AnUntrustedFolderHoldsTheSecretBack) {
  std::string token = new_launch_token();
  // The umask can narrow the mode of a new folder, so chmod sets the exact mode that each step
  // needs.
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0755);
  EXPECT_FALSE(claim_first_use(token, folder));
  ::chmod(folder.c_str(), 0700);
  ::chmod(folder.parent_path().c_str(), 0777);
  EXPECT_FALSE(claim_first_use(token, folder));
  ::chmod(folder.parent_path().c_str(), 0700);
  // The same token still succeeds because the refusals above came before any marker was created.
  EXPECT_TRUE(claim_first_use(token, folder));
}

TEST_F(FirstUsePosix, AFolderPlantedAsALinkHoldsTheSecretBack) {
  fs::create_directory(dir.path() / "elsewhere");
  ::chmod((dir.path() / "elsewhere").c_str(), 0700);
  fs::create_directory_symlink(dir.path() / "elsewhere", folder);
  EXPECT_FALSE(claim_first_use(new_launch_token(), folder));
}

TEST_F(FirstUsePosix, AFolderOfAnotherUserHoldsTheSecretBack) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand the folder to another user";
  fs::create_directory(folder);
  ::chmod(folder.c_str(), 0700);
  ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(claim_first_use(new_launch_token(), folder));
}

TEST(FirstUseFolder, RuntimeFolderElseTemporaryFolder) {
  EXPECT_EQ(first_use_folder(MapEnvironment{{"XDG_RUNTIME_DIR", "/run/user/7"}}), "/run/user/7/orvane/askpass");
  // A relative runtime folder is passed over, so the path is built from the temporary folder and
  // the effective user id.
  EXPECT_EQ(first_use_folder(MapEnvironment{{"XDG_RUNTIME_DIR", "rel"}, {"TMPDIR", "/t"}}),
            "/t/orvane-" + std::to_string(::geteuid()) + "/askpass");
}

}  // namespace
}  // namespace orvane::ssh
