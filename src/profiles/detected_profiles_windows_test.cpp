// Detection of the shells on this system, and of WSL distributions through a stand-in wsl.exe
// (this test program itself, answering as `wsl.exe -l -q` does).
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "lib/files/windows_text.hpp"
#include "lib/host/environment.hpp"
#include "lib/testing/windows_test_support.hpp"
#include "lib/windows/win32_machine.hpp"
#include "profiles/detected_profiles.hpp"
#include "profiles/windows_profiles.hpp"

namespace orvane::profiles {
namespace {

constexpr const wchar_t* kFakeWslVariable = L"ORVANE_TEST_FAKE_WSL";

// Started as the stand-in wsl.exe, the program prints what wsl.exe prints (UTF-16LE names, each
// on a line, NUL padding) and ends before the tests start.
[[maybe_unused]] const bool kAnsweredAsWsl = [] {
  if (::GetEnvironmentVariableW(kFakeWslVariable, nullptr, 0) == 0) return false;
  const std::wstring listing = L"Ubuntu-22.04\r\ndocker-desktop\r\nDebian\r\n";
  DWORD written = 0;
  ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), listing.data(), static_cast<DWORD>(listing.size() * sizeof(wchar_t)),
              &written, nullptr);
  ::ExitProcess(0);
}();

std::string system_root() {
  wchar_t buffer[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryW(buffer, MAX_PATH);
  return windows::narrow(std::wstring_view(buffer, n));
}

std::vector<std::string> ids(const std::vector<ShellProfile>& profiles) {
  std::vector<std::string> out;
  for (const auto& p : profiles) out.push_back(p.id);
  return out;
}

TEST(DetectedProfiles, FindTheShellsOfThisSystem) {
  const auto profiles = detected_profiles();
  const windows::Win32Machine machine;
  const std::string root = system_root();
  std::vector<std::string> expected;
  if (machine.is_file(root + "\\System32\\WindowsPowerShell\\v1.0\\powershell.exe")) expected.push_back("powershell");
  expected.push_back("cmd");
  // Wine has neither PowerShell 7, Git Bash nor WSL; a Windows machine may have them.
  if (windows::testing::under_wine()) {
    EXPECT_EQ(ids(profiles), expected);
  }
  const auto cmd = std::find_if(profiles.begin(), profiles.end(), [](const auto& p) { return p.id == "cmd"; });
  ASSERT_NE(cmd, profiles.end());
  EXPECT_TRUE(machine.is_file(cmd->command)) << cmd->command;
  EXPECT_TRUE(std::filesystem::equivalent(windows::widen(cmd->command), windows::widen(root + "\\System32\\cmd.exe")));
}

TEST(DetectedProfiles, ListTheWslDistributionsWslReports) {
  windows::testing::TempFolder root;
  std::filesystem::create_directories(root.path() / "System32");
  wchar_t self[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const auto wsl = root.path() / "System32" / "wsl.exe";
  ASSERT_TRUE(::CopyFileW(self, wsl.c_str(), FALSE));
  ASSERT_TRUE(::SetEnvironmentVariableW(kFakeWslVariable, L"1"));
  MapEnvironment env{{"SystemRoot", windows::narrow(root.path().wstring())},
                     {"ProgramFiles", windows::narrow((root.path() / "Program Files").wstring())}};
  const auto profiles = detect_windows_profiles(env, windows::Win32Machine());
  ::SetEnvironmentVariableW(kFakeWslVariable, nullptr);

  EXPECT_EQ(ids(profiles), (std::vector<std::string>{"cmd", "wsl:Ubuntu-22.04", "wsl:Debian"}));
  ASSERT_EQ(profiles.size(), 3u);
  EXPECT_EQ(profiles[1].command, windows::narrow(wsl.wstring()));
  EXPECT_EQ(profiles[1].args, (std::vector<std::string>{"-d", "Ubuntu-22.04", "--cd", "~"}));
}

}  // namespace
}  // namespace orvane::profiles
