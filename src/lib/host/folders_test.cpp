/*
 * Checks the fallback order of the data and profile folders, mostly through the resolve functions
 * with made-up variables. One test sets the real ORVANE_DATA_DIR, because data_dir reads the
 * process environment.
 */
#include "lib/host/folders.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

TEST(DataDir, ExplicitVariableIsUsedUnchanged) {
  MapEnvironment env({{"ORVANE_DATA_DIR", "rel/../odd dir/"}, {"XDG_CONFIG_HOME", "/x"}});
  // XDG_CONFIG_HOME is set too, to show which one wins. Paths compare element by element, so
  // resolving the ".." or dropping the final slash would fail here.
  EXPECT_EQ(resolve_data_dir(env, "/home/u"), std::filesystem::path("rel/../odd dir/"));
}

TEST(DataDir, FallsBackThroughXdgHomeAndTemp) {
  EXPECT_EQ(resolve_data_dir(MapEnvironment({{"XDG_CONFIG_HOME", "/cfg"}}), "/home/u"), "/cfg/Orvane");
  // A relative XDG_CONFIG_HOME is not valid and is ignored.
  EXPECT_EQ(resolve_data_dir(MapEnvironment({{"XDG_CONFIG_HOME", "cfg"}}), "/home/u"), "/home/u/.config/Orvane");
  EXPECT_EQ(resolve_data_dir(MapEnvironment(), "/home/u"), "/home/u/.config/Orvane");
  EXPECT_EQ(resolve_data_dir(MapEnvironment({{"TMPDIR", "/t"}}), std::nullopt), "/t/Orvane");
  EXPECT_EQ(resolve_data_dir(MapEnvironment(), std::nullopt), "/tmp/Orvane");
}

TEST(DataDir, ResolvedOnEveryUseAndNeverCreated) {
  // The process id keeps test runs at the same time from sharing a name.
  auto dir = std::filesystem::temp_directory_path() / ("orvane-dd-" + std::to_string(::getpid()));
  ::setenv("ORVANE_DATA_DIR", dir.c_str(), 1);
  EXPECT_EQ(data_dir(), dir);
  EXPECT_FALSE(std::filesystem::exists(dir));
  ::setenv("ORVANE_DATA_DIR", (dir / "b").c_str(), 1);
  // A value cached from the first call would still give the old folder.
  EXPECT_EQ(data_dir(), dir / "b");
  ::unsetenv("ORVANE_DATA_DIR");
}

TEST(ProfileFolder, HomeThenPasswdThenRoot) {
  EXPECT_EQ(resolve_profile_folder(MapEnvironment({{"HOME", "/h"}}), "/p"), "/h");
  // An empty HOME counts as unset.
  EXPECT_EQ(resolve_profile_folder(MapEnvironment({{"HOME", ""}}), "/p"), "/p");
  EXPECT_EQ(resolve_profile_folder(MapEnvironment(), std::nullopt), "/");
}

}  // namespace
}  // namespace orvane
