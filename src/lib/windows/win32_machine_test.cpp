// The Win32 machine for real: file attributes and hidden child processes, and the facts the
// Windows rules draw from them on this system.
#include <gtest/gtest.h>

#include <windows.h>

#include "lib/app_info/windows_facts.hpp"
#include "lib/files/windows_text.hpp"
#include "lib/host/environment.hpp"
#include "lib/testing/windows_test_support.hpp"
#include "lib/windows/win32_machine.hpp"

namespace orvane::windows {
namespace {

std::string system_folder() {
  wchar_t buffer[MAX_PATH];
  const UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
  // On success n leaves out the terminator, so the view covers exactly the path.
  return narrow(std::wstring_view(buffer, n));
}

std::string cmd() { return system_folder() + "\\cmd.exe"; }

struct FileCase {
  const char* name;
  std::string path;
  bool is_file;
};

class MachineFiles : public ::testing::TestWithParam<FileCase> {};

TEST_P(MachineFiles, AreFilesButNotFolders) { EXPECT_EQ(Win32Machine().is_file(GetParam().path), GetParam().is_file); }

// The folder case shows that existing is not enough: its attributes can be read, but the directory
// bit makes the answer false. The missing program fails one step earlier, when the attributes are
// asked for.
INSTANTIATE_TEST_SUITE_P(Paths, MachineFiles,
                         ::testing::Values(FileCase{"cmd", cmd(), true}, FileCase{"folder", system_folder(), false},
                                           FileCase{"missing", system_folder() + "\\no-such-program.exe", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct RunCase {
  const char* name;
  std::vector<std::string> args;
  int exit_code;
  std::string output;
};

class HiddenRuns : public ::testing::TestWithParam<RunCase> {};

TEST_P(HiddenRuns, CaptureOutputAndExitCode) {
  auto out = Win32Machine().run_hidden(cmd(), GetParam().args);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->exit_code, GetParam().exit_code);
  std::string text(out->stdout_bytes.begin(), out->stdout_bytes.end());
  // The text need only occur somewhere, since echo adds a line end. An empty expected text matches
  // any output, so in exit_code the status 7 decides.
  EXPECT_NE(text.find(GetParam().output), std::string::npos) << text;
}

// The /d switch keeps cmd from running AutoRun commands, which could print text of their own. In
// quoted_argument the space in a b makes quote_argument add quotes, and echo prints its command
// line as it stands, so the quotes come back in the output.
INSTANTIATE_TEST_SUITE_P(Commands, HiddenRuns,
                         ::testing::Values(RunCase{"echo", {"/d", "/c", "echo hello"}, 0, "hello"},
                                           RunCase{"exit_code", {"/d", "/c", "exit 7"}, 7, ""},
                                           RunCase{"quoted_argument", {"/d", "/c", "echo", "a b"}, 0, "\"a b\""},
                                           RunCase{
                                               "standard_error_not_captured", {"/d", "/c", "echo oops 1>&2"}, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// CreateProcessW fails for the missing file, start_hidden returns null and run_hidden turns that
// into nullopt, not into an exit code.
TEST(HiddenRuns, AMissingProgramCannotBeStarted) {
  EXPECT_FALSE(Win32Machine().run_hidden(system_folder() + "\\no-such-program.exe", {}));
}

TEST(WindowsFacts, BuildNumberComesFromVer) {
  auto out = Win32Machine().run_hidden(cmd(), {"/d", "/c", "ver"});
  ASSERT_TRUE(out);
  const auto build = app_info::windows_build(Win32Machine());
  // Only the fallback under Wine is skipped; on Windows itself the same result goes on to the
  // checks below and fails.
  if (testing::under_wine() && build == app_info::kFallbackWindowsBuild)
    GTEST_SKIP() << "Wine's ver prints no \"[Version a.b.c]\": "
                 << std::string(out->stdout_bytes.begin(), out->stdout_bytes.end());
  // This test's own run of ver, put through the parser, must give the same build. The next check
  // keeps a fallback value from passing as agreement.
  EXPECT_EQ(build, app_info::parse_windows_build(out->stdout_bytes));
  EXPECT_NE(build, app_info::kFallbackWindowsBuild);
}

TEST(WindowsFacts, ComputerNameComesFromTheEnvironment) {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1];
  // Goes in as the buffer's capacity with the terminator and comes back as the name's length
  // without it, which is what the view below needs.
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  ASSERT_TRUE(::GetComputerNameW(name, &size));
  auto expected = narrow(std::wstring_view(name, size));
  auto found = app_info::windows_computer_name(process_environment());
  // The name is expected to come from the variable, with a fixed text when it is unset. So the
  // system's own answer is compared only when COMPUTERNAME exists.
  EXPECT_EQ(found, std::getenv("COMPUTERNAME") ? std::string(std::getenv("COMPUTERNAME")) : "Windows PC");
  if (std::getenv("COMPUTERNAME")) {
    EXPECT_EQ(found, expected);
  }
}

}  // namespace
}  // namespace orvane::windows
