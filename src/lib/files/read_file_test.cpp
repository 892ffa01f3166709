/*
 * Runs read_file and ensure_private_folder against real files, folders and links, with a fresh
 * temporary folder for each scenario. The read tests tell three outcomes apart: text, success
 * without text for a missing file, and an error string ending in the errno. The folder tests send
 * each row of a table through both access levels, then check separately that a failed mkdir
 * reports its errno.
 */
#include "lib/files/read_file.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "lib/files/private_folder.hpp"
#include "lib/testing/temp_dir.hpp"

namespace orvane::files {
namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(ReadFile, ReadsTheWholeFileOrSaysWhyNot) {
  orvane::testing::TempDir dir;
  auto file = dir.path() / "f";
  // At 100000 bytes the file is longer than a modest read buffer, so a reader that stopped after
  // one read would return too short a string.
  std::string big(100000, 'x');
  write_text(file, big);
  EXPECT_EQ(read_file(file).value(), big);
  // A missing file is a success that holds no text, so callers can tell it from a file that exists
  // but cannot be read.
  EXPECT_EQ(read_file(dir.path() / "missing").value(), std::nullopt);
  EXPECT_EQ(read_file(dir.path()).error(), "Is a directory (os error 21)");
}

TEST(ReadFile, RefusesALinkOnlyWhenAsked) {
  orvane::testing::TempDir dir;
  write_text(dir.path() / "target", "t");
  fs::create_symlink(dir.path() / "target", dir.path() / "link");
  EXPECT_EQ(read_file(dir.path() / "link").value(), "t");
  // 40 is the number Linux gives ELOOP. The same link was read through to its target one line
  // earlier, so only Links::Refuse makes the difference.
  EXPECT_EQ(read_file(dir.path() / "link", Links::Refuse).error(), "Too many levels of symbolic links (os error 40)");
}

struct FolderCase {
  const char* name;
  // Prepares `path` (the folder asked for) inside a fresh temporary folder.
  void (*prepare)(const fs::path& path);
  bool others_may_read;  // accepted with FolderAccess::OthersMayRead
  bool owner_only;       // accepted with FolderAccess::OwnerOnly
};

class PrivateFolder : public ::testing::TestWithParam<FolderCase> {};

TEST_P(PrivateFolder, AcceptsOnlyAPrivateFolderOfThisUser) {
  for (auto access : {FolderAccess::OthersMayRead, FolderAccess::OwnerOnly}) {
    // Each access level gets its own folder. With a shared one, the folder made in the first pass
    // would still be there in the second, and "missing_is_made" would test an existing folder.
    orvane::testing::TempDir dir;
    auto path = dir.path() / "private";
    GetParam().prepare(path);
    bool expected = access == FolderAccess::OwnerOnly ? GetParam().owner_only : GetParam().others_may_read;
    auto ok = ensure_private_folder(path, access);
    EXPECT_EQ(ok.has_value(), expected) << (access == FolderAccess::OwnerOnly ? "owner only" : "others may read");
    if (!ok) {
      // A folder refused by the rules carries 0 here, which keeps it distinct from a system call
      // that failed and left its errno.
      EXPECT_EQ(ok.error().os_error, 0);
    }
  }
}

// mkdir filters its mode through the process umask, so the rows that need exact group or other
// bits set them with chmod afterwards. 0703 gives others write and search permission but no read,
// which shows that write access alone is enough for a refusal under both levels.
INSTANTIATE_TEST_SUITE_P(
    Table, PrivateFolder,
    ::testing::Values(FolderCase{"missing_is_made", [](const fs::path&) {}, true, true},
                      FolderCase{"existing_0700", [](const fs::path& p) { ::mkdir(p.c_str(), 0700); }, true, true},
                      FolderCase{"readable_by_others",
                                 [](const fs::path& p) {
                                   ::mkdir(p.c_str(), 0700);
                                   ::chmod(p.c_str(), 0755);
                                 },
                                 true, false},
                      FolderCase{"writable_by_group",
                                 [](const fs::path& p) {
                                   ::mkdir(p.c_str(), 0700);
                                   ::chmod(p.c_str(), 0770);
                                 },
                                 false, false},
                      FolderCase{"writable_by_all",
                                 [](const fs::path& p) {
                                   ::mkdir(p.c_str(), 0700);
                                   ::chmod(p.c_str(), 0703);
                                 },
                                 false, false},
                      FolderCase{"a_file", [](const fs::path& p) { write_text(p, ""); }, false, false},
                      FolderCase{"link_to_a_private_folder",
                                 [](const fs::path& p) {
                                   ::mkdir((p.string() + "-real").c_str(), 0700);
                                   // The target is itself a 0700 folder that would be accepted
                                   // under its own name, so the refusal comes from the link.
                                   fs::create_symlink(p.string() + "-real", p);
                                 },
                                 false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The parent folder does not exist, so this also pins that only the last folder of the path is
// made, not the whole chain.
TEST(PrivateFolder, GivesTheErrnoOfAFailedMkdir) {
  orvane::testing::TempDir dir;
  auto ok = ensure_private_folder(dir.path() / "missing" / "private", FolderAccess::OwnerOnly);
  ASSERT_FALSE(ok);
  EXPECT_EQ(ok.error().os_error, ENOENT);
}

}  // namespace
}  // namespace orvane::files
