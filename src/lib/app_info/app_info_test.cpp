/*
 * Checks the application facts on Linux: their JSON form, the search for ssh, the computer name,
 * the self-update rule and the full collection. The lookups take a MapEnvironment, so each case
 * names its own variables. The ssh cases depend on permission bits and file types, so they build
 * real files in a temporary folder. The last test reads the actual machine and therefore checks
 * only sizes and non-emptiness for the values that vary.
 */
#include "lib/app_info/app_info.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "lib/testing/temp_dir.hpp"

namespace orvane::app_info {
namespace {

namespace fs = std::filesystem;

using testing::TempDir;

void make_file(const fs::path& p, mode_t mode) {
  fs::create_directories(p.parent_path());
  // The stream is a temporary that closes at the end of this statement, so the content is on file
  // before the mode is set.
  std::ofstream(p) << "#!/bin/sh\n";
  ::chmod(p.c_str(), mode);
}

TEST(AppInfoJson, MembersInOrder) {
  AppInfo info{"1.2.3", std::string(40, 'a'), true, "/d", "/usr/bin/ssh", "box", 22621};
  EXPECT_EQ(to_json(info).dump(),
            R"({"version":"1.2.3","commit":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa","automaticUpdates":true,)"
            R"("dataDir":"/d","sshPath":"/usr/bin/ssh","computerName":"box","windowsBuild":22621})");
}

TEST(SshPath, FirstExecutableOnPathElseBareName) {
  TempDir dir;
  make_file(dir.path() / "a" / "ssh", 0644);        // not executable
  make_file(dir.path() / "b" / "ssh" / "x", 0755);  // "ssh" is a folder here
  make_file(dir.path() / "c" / "ssh", 0755);
  make_file(dir.path() / "d" / "ssh", 0755);
  // Folder a fails on permissions and b because its ssh is a directory, so c must win over d,
  // which holds an equally good file. Neither the relative entry nor the empty one between the two
  // colons may supply the result.
  std::string path = "relative:" + (dir.path() / "a").string() + "::" + (dir.path() / "b").string() + ":" +
                     (dir.path() / "c").string() + ":" + (dir.path() / "d").string();
  EXPECT_EQ(ssh_path(MapEnvironment{{"PATH", path}}), (dir.path() / "c" / "ssh").string());
  EXPECT_EQ(ssh_path(MapEnvironment{{"PATH", (dir.path() / "a").string()}}), "ssh");
}

TEST(ComputerName, VariableThenHostNameThenFallback) {
  EXPECT_EQ(computer_name(MapEnvironment{{"COMPUTERNAME", "DESK"}}, "host"), "DESK");
  EXPECT_EQ(computer_name(MapEnvironment{{"COMPUTERNAME", ""}}, "host"), "host");
  EXPECT_EQ(computer_name(MapEnvironment{}, std::nullopt), "Windows PC");
  EXPECT_EQ(computer_name(MapEnvironment{}, ""), "Windows PC");
}

TEST(UpdatesItself, OnlyCopiesTheSystemPackageManagerDoesNotOwn) {
  // Location alone decides: /usr/lib and /usr/bin give false, while /usr/local, /opt and a home
  // folder give true. The bare /usr and an empty path are the edge cases, and both give true.
  const std::pair<const char*, bool> cases[] = {
      {"/usr/lib/orvane/orvane", false},
      {"/usr/bin/orvane", false},
      {"/usr/local/bin/orvane", true},
      {"/opt/orvane/lib/orvane/orvane", true},
      {"/home/ana/.local/orvane/orvane", true},
      {"/usr", true},
      {"", true},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(updates_itself(path), expected) << path;
}

TEST(CollectAppInfo, LinuxFacts) {
  auto info = collect_app_info();
  EXPECT_EQ(info.commit.size(), 40u);
  EXPECT_TRUE(info.automatic_updates);
  EXPECT_EQ(info.windows_build, 22621u);
  EXPECT_FALSE(info.computer_name.empty());
  EXPECT_FALSE(info.data_dir.empty());
}

}  // namespace
}  // namespace orvane::app_info
