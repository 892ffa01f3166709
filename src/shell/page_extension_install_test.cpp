#include "shell/page_extension_install.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "lib/testing/temp_dir.hpp"

namespace orvane::shell {
namespace {

class PageExtensionInstall : public ::testing::Test {
 protected:
  orvane::testing::TempDir dir_{"orvane-pe"};
  const std::filesystem::path& root_ = dir_.path();
};

TEST_F(PageExtensionInstall, WritesTheModuleOnceIntoAPrivateFolderNamedAfterIt) {
  auto folder = install_page_extension(root_ / "orvane");
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_EQ(folder->parent_path(), root_ / "orvane");
  struct stat info {};
  ASSERT_EQ(::stat(folder->c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700U);
  const auto module = *folder / "orvane-page.so";
  EXPECT_EQ(orvane::testing::read_file(module).substr(0, 4),
            "\x7f"
            "ELF");
  ASSERT_EQ(::stat(module.c_str(), &info), 0);
  const ino_t first_copy = info.st_ino;

  // Started again: the copy there is the same, so it stays as it is.
  auto again = install_page_extension(root_ / "orvane");
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *folder);
  ASSERT_EQ(::stat(module.c_str(), &info), 0);
  EXPECT_EQ(info.st_ino, first_copy);

  // Another build's bytes have a folder of their own.
  EXPECT_NE(page_extension_folder(root_, "one build"), page_extension_folder(root_, "another build"));
  EXPECT_EQ(page_extension_folder(root_, "one build"), page_extension_folder(root_, "one build"));
}

TEST_F(PageExtensionInstall, RefusesAFolderSomebodyElseCouldHavePlanted) {
  std::filesystem::create_directory(root_ / "elsewhere");
  std::filesystem::create_directory_symlink(root_ / "elsewhere", root_ / "orvane");
  auto folder = install_page_extension(root_ / "orvane");
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("is not a private folder of this user"), std::string::npos) << folder.error();
  EXPECT_TRUE(std::filesystem::is_empty(root_ / "elsewhere"));
}

}  // namespace
}  // namespace orvane::shell
