// The download's file and the step that replaces the program, on the real file system.
#include "update/download_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/testing/temp_dir.hpp"
#include "update/program_swap.hpp"

namespace orvane::update {
namespace {

using orvane::testing::read_file;
using orvane::testing::TempDir;
using orvane::testing::write_file;

// Counts the folder's direct entries, names with a leading dot included; the `{}` is the end
// iterator.
std::size_t entries(const std::filesystem::path& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(DownloadFile, AKeptFileHoldsWhatWasWrittenAndReadsItBack) {
  TempDir folder;
  auto file = DownloadFile::create(folder.path());
  ASSERT_TRUE(file) << file.error();
  // Two writes must join up in order: 7 bytes and 5 bytes make the 12 read back below.
  ASSERT_TRUE(file->write("orvane "));
  ASSERT_TRUE(file->write("2.0.0"));
  ASSERT_TRUE(file->flush());
  auto on_disk = file->read_back(12);
  ASSERT_TRUE(on_disk) << on_disk.error();
  EXPECT_EQ(*on_disk, "orvane 2.0.0");
  // Asking for no bytes must succeed with an empty view, even though the file has content.
  auto empty = file->read_back(0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // keep closes the file, so the view in `on_disk` must not be used from here on; the content is
  // checked by name instead.
  const std::filesystem::path kept = file->keep();
  EXPECT_EQ(kept.parent_path(), folder.path());
  EXPECT_EQ(read_file(kept), "orvane 2.0.0");
}

TEST(DownloadFile, OneNotKeptIsGoneWithEverythingWrittenToIt) {
  TempDir folder;
  {
    auto file = DownloadFile::create(folder.path());
    ASSERT_TRUE(file) << file.error();
    ASSERT_TRUE(file->write("half an update"));
    // Leaves a read-back open when the file goes out of scope, so removal is tested with that
    // still in place.
    ASSERT_TRUE(file->read_back(4));
    // A second file in the same folder must get a name of its own, which makes two entries.
    auto second = DownloadFile::create(folder.path());
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(entries(folder.path()), 2u);
  }
  EXPECT_EQ(entries(folder.path()), 0u);
}

TEST(DownloadFile, NoFolderNoFile) {
  TempDir folder;
  // create does not make a missing folder; it must fail with some text for the caller to show.
  auto file = DownloadFile::create(folder.path() / "not-there");
  ASSERT_FALSE(file);
  EXPECT_FALSE(file.error().empty());
}

TEST(ReplaceProgram, TheDownloadTakesTheProgramsPlace) {
  TempDir folder;
  const auto program = folder.path() / "orvane";
  write_file(program, "orvane 1.0.0");
  auto file = DownloadFile::create(folder.path());
  ASSERT_TRUE(file) << file.error();
  ASSERT_TRUE(file->write("orvane 2.0.0"));
  // `file` stays in scope during the replacement, but once kept its destructor removes nothing.
  const auto downloaded = file->keep();
  ASSERT_TRUE(replace_program(downloaded, program));
  EXPECT_EQ(read_file(program), "orvane 2.0.0");
  EXPECT_FALSE(std::filesystem::exists(downloaded));
  // Nothing is left once the next start has cleared what the system made the install keep.
  remove_replaced_programs(program);
  EXPECT_EQ(entries(folder.path()), 1u);
}

TEST(ReplaceProgram, AMissingProgramIsNotReplaced) {
  TempDir folder;
  const auto downloaded = folder.path() / "download";
  write_file(downloaded, "orvane 2.0.0");
  // No program was written at the target, so the call must fail and leave the download untouched.
  auto replaced = replace_program(downloaded, folder.path() / "orvane");
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(replaced.error().starts_with("The program to update isn't there: ")) << replaced.error();
  EXPECT_EQ(read_file(downloaded), "orvane 2.0.0");
}

}  // namespace
}  // namespace orvane::update
