/*
 * Checks the folder rules in two ways. The resolve functions get made-up inputs, which shows the
 * order of the fallbacks whatever the machine looks like; data_dir, profile_folder and temp_folder
 * are then held against the real system.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "lib/files/windows_text.hpp"
#include "lib/host/folders.hpp"
#include "lib/windows/known_folders.hpp"

namespace orvane {
namespace {

struct DataDirCase {
  const char* name;
  std::optional<std::string> explicit_dir;
  std::optional<std::string> roaming;
  std::wstring expected;  // empty: the temporary folder's "Orvane"
};

class DataDirs : public ::testing::TestWithParam<DataDirCase> {};

TEST_P(DataDirs, FollowTheVariableThenRoamingThenTemporary) {
  MapEnvironment env;
  // Left unset when the case has no value, because resolve_data_dir asks only whether the variable
  // is there.
  if (GetParam().explicit_dir) env.set("ORVANE_DATA_DIR", *GetParam().explicit_dir);
  auto dir = resolve_data_dir(env, GetParam().roaming);
  if (GetParam().expected.empty())
    EXPECT_EQ(dir, temp_folder(env) / "Orvane");
  else
    EXPECT_EQ(dir.wstring(), GetParam().expected);
}

// In variable_wins both inputs are given and D:\data is expected as it stands, while a roaming
// folder gains \Orvane. In variable_non_ascii the UTF-8 bytes C3 A9 and C3 A0 must widen to U+00E9
// and U+00E0.
INSTANTIATE_TEST_SUITE_P(
    Rules, DataDirs,
    ::testing::Values(DataDirCase{"variable_wins", std::string("D:\\data"), std::string("C:\\R"), L"D:\\data"},
                      DataDirCase{"variable_non_ascii", std::string("D:\\d\xC3\xA9j\xC3\xA0"), std::nullopt,
                                  L"D:\\d\u00e9j\u00e0"},
                      DataDirCase{"roaming", std::nullopt, std::string("C:\\Users\\u\\AppData\\Roaming"),
                                  L"C:\\Users\\u\\AppData\\Roaming\\Orvane"},
                      DataDirCase{"temporary_last", std::nullopt, std::nullopt, L""}),
    [](const auto& info) { return std::string(info.param.name); });

// An ORVANE_DATA_DIR inherited by the test run would win over the roaming folder, so it is removed
// before data_dir is asked.
TEST(KnownFolders, DataDirIsUnderTheRoamingApplicationDataFolder) {
  ::SetEnvironmentVariableW(L"ORVANE_DATA_DIR", nullptr);
  auto roaming = windows::roaming_app_data_folder();
  ASSERT_TRUE(roaming);
  EXPECT_EQ(data_dir(), std::filesystem::path(windows::widen(*roaming)) / "Orvane");
  // The same folder %APPDATA% names.
  wchar_t app_data[MAX_PATH];
  ASSERT_GT(::GetEnvironmentVariableW(L"APPDATA", app_data, MAX_PATH), 0u);
  // Compares the folders themselves, so a different spelling of the same path still passes.
  EXPECT_TRUE(std::filesystem::equivalent(windows::widen(*roaming), app_data));
}

TEST(KnownFolders, ProfileFolderExistsAndFallsBackToTheSystemDrive) {
  EXPECT_TRUE(std::filesystem::is_directory(profile_folder()));
  EXPECT_EQ(resolve_profile_folder(MapEnvironment{}, std::nullopt).wstring(), L"C:\\");
  EXPECT_TRUE(std::filesystem::is_directory(temp_folder(MapEnvironment{})));
}

}  // namespace
}  // namespace orvane
