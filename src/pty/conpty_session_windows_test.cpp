// Sessions in real pseudo consoles: cmd.exe commands, their output and exit codes, input, size,
// kills, and what a session reports once it has ended.
#include <gtest/gtest.h>

#include <windows.h>

#include <cctype>
#include <filesystem>

#include "lib/files/windows_text.hpp"
#include "lib/host/folders.hpp"
#include "lib/testing/windows_test_support.hpp"
#include "pty/pty_test_support.hpp"

namespace orvane::pty {
namespace {

using testing::make_spec;

// Starts a session as the terminal view does: the console host first asks where the cursor is
// and holds all output until it is told (not under Wine, whose console host does not ask).
testing::Run start(PtyManager& manager, const PtySpec& spec, std::string owner = "main") {
  auto run = testing::start(manager, spec, std::move(owner));
  // The reply is sent only when a session exists and its query has been seen; it reports row 1,
  // column 1. The result of the write is dropped because each test checks the outcome of its
  // session itself.
  if (run.id && !windows::testing::under_wine() && run.data->wait_output("\x1b[6n"))
    (void)manager.write(*run.id, "\x1b[1;1R");
  return run;
}

// /d skips the registry's AutoRun commands, which could add output, and /c ends cmd.exe after the
// command, so the session ends by itself with an exit code. The command line stays one argument,
// spaces included.
PtySpec cmd(std::string command_line) { return make_spec("cmd.exe", {"/d", "/c", std::move(command_line)}); }

// Waits up to 30 seconds for the exit message. On a timeout the result is nullopt, which equals no
// number, so a caller's comparison fails instead of hanging. The type has 64 bits because a code
// can be as high as 4294967295.
std::optional<std::int64_t> exit_code(testing::Run& run) {
  auto code = run.exit->wait_json(std::chrono::seconds(30));
  if (!code) return std::nullopt;
  return code->get<std::int64_t>();
}

struct CommandCase {
  const char* name;
  std::string command_line;
  std::string output;  // expected within the output
  std::int64_t exit_code;
};

class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, ReportTheirOutputThenTheirExitCode) {
  PtyManager manager;
  auto run = start(manager, cmd(GetParam().command_line));
  // The message after << is evaluated only when the assertion fails, so error() is not called for
  // a session that started.
  ASSERT_TRUE(run.id) << run.id.error();
  // The exit is awaited before the output is read, because the output is complete only then.
  EXPECT_EQ(exit_code(run), GetParam().exit_code);
  EXPECT_NE(run.data->output().find(GetParam().output), std::string::npos)
      << ::testing::PrintToString(run.data->output());
  // The exit is the last message and comes once.
  auto messages = run.exit->messages();
  EXPECT_EQ(messages.size(), 1u);
}

// An exit code of -1 is expected as the unsigned 32-bit value 4294967295. The non-ASCII case looks
// only for "caf", which does not depend on how the last letter is encoded.
INSTANTIATE_TEST_SUITE_P(Cmd, Commands,
                         ::testing::Values(CommandCase{"echo", "echo hello from cmd", "hello from cmd", 0},
                                           CommandCase{"exit_code", "exit 3", "", 3},
                                           CommandCase{"high_bit_code_is_positive", "exit -1", "", 4294967295LL},
                                           CommandCase{"non_ascii_output", "echo caf\xC3\xA9", "caf", 0},
                                           CommandCase{"default_identification", "echo [%TERM_PROGRAM%] [%COLORTERM%]",
                                                       "[Orvane] [truecolor]", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Sessions, ABurstBeforeExitArrivesWhole) {
  PtyManager manager;
  // A single % is right for a command given to cmd.exe directly; a batch file would need %%i.
  auto run = start(manager, cmd("for /L %i in (1,1,1500) do @echo line%i"));
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_EQ(exit_code(run), 0);
  // Every line, each however the console host frames it (cursor sequences, line ends).
  const auto out = run.data->output();
  // A match counts only when no digit follows, since "line1" is also the start of "line10" and
  // "line1500". After a rejected match the search goes on one position further.
  auto has_line = [&out](const std::string& line) {
    for (auto at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) {
      const auto next = at + line.size();
      if (next == out.size() || !std::isdigit(static_cast<unsigned char>(out[next]))) return true;
    }
    return false;
  };
  for (int i = 1; i <= 1500; ++i) ASSERT_TRUE(has_line("line" + std::to_string(i))) << "line" << i << " missing";
}

struct EnvCase {
  const char* name;
  EnvVars env;
  std::string output;
};

class SpecEnvironment : public ::testing::TestWithParam<EnvCase> {};

TEST_P(SpecEnvironment, WinsOverTheDefaults) {
  PtyManager manager;
  auto spec = cmd("echo [%TERM_PROGRAM%] [%ORVANE_EXTRA%]");
  spec.env = GetParam().env;
  auto run = start(manager, spec);
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_EQ(exit_code(run), 0);
  EXPECT_NE(run.data->output().find(GetParam().output), std::string::npos) << run.data->output();
}

// The second case shows that names match without regard to case: setting "term_program" changes
// what %TERM_PROGRAM% gives.
INSTANTIATE_TEST_SUITE_P(Env, SpecEnvironment,
                         ::testing::Values(EnvCase{"term_program_replaced", {{"TERM_PROGRAM", "Other"}}, "[Other]"},
                                           EnvCase{"other_case_replaces", {{"term_program", "lower"}}, "[lower]"},
                                           EnvCase{"added", {{"ORVANE_EXTRA", "x y"}}, "[x y]"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A variable the user sets in Windows after the program has started reaches new sessions: the
// base environment is read from the registry, with expandable values expanded.
TEST(Sessions, SeeTheUsersVariablesFromTheRegistry) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyExW(HKEY_CURRENT_USER, L"Environment", 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
  const std::wstring value = L"%SystemRoot%\\orvane-test";
  // The byte count includes the closing NUL that a registry string should carry. REG_EXPAND_SZ
  // marks %SystemRoot% as something for the reader to expand.
  ASSERT_EQ(
      ::RegSetValueExW(key, L"ORVANE_REGISTRY_TEST", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
      ERROR_SUCCESS);
  wchar_t root[MAX_PATH];
  const UINT n = ::GetWindowsDirectoryW(root, MAX_PATH);
  PtyManager manager;
  // The session must start while the value exists. The value is removed before the run is asserted
  // on, because a failed assertion returns from the test and would leave it in the user's
  // registry.
  auto run = start(manager, cmd("echo [%ORVANE_REGISTRY_TEST%]"));
  ::RegDeleteValueW(key, L"ORVANE_REGISTRY_TEST");
  ::RegCloseKey(key);
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_EQ(exit_code(run), 0);
  // On success GetWindowsDirectoryW returns the length without the NUL, so the view covers just
  // the path.
  const auto expected = "[" + windows::narrow(std::wstring_view(root, n)) + "\\orvane-test]";
  EXPECT_NE(run.data->output().find(expected), std::string::npos) << ::testing::PrintToString(run.data->output());
}

enum class StartFolder { Existing, Missing, None };

class StartFolders : public ::testing::TestWithParam<StartFolder> {};

TEST_P(StartFolders, AreTheGivenFolderOrElseTheProfile) {
  windows::testing::TempFolder dir;
  // The canonical form is used both as the start folder and as the path expected from cd, so links
  // in the temporary path cannot make them differ.
  const auto folder = std::filesystem::canonical(dir.path());
  PtyManager manager;
  auto spec = cmd("cd");
  // The Missing and None cases keep this expectation; only an existing folder changes it.
  std::filesystem::path expected = profile_folder();
  if (GetParam() == StartFolder::Existing) {
    spec.cwd = windows::narrow(folder.wstring());
    expected = folder;
  } else if (GetParam() == StartFolder::Missing) {
    spec.cwd = windows::narrow((folder / "missing").wstring());
  }
  auto run = start(manager, spec);
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_EQ(exit_code(run), 0);
  EXPECT_NE(run.data->output().find(windows::narrow(expected.wstring())), std::string::npos) << run.data->output();
}

INSTANTIATE_TEST_SUITE_P(Cwd, StartFolders,
                         ::testing::Values(StartFolder::Existing, StartFolder::Missing, StartFolder::None));

TEST(Sessions, AMissingProgramCannotStart) {
  PtyManager manager;
  auto run = start(manager, make_spec("no-such-program-here"));
  ASSERT_FALSE(run.id);
  EXPECT_TRUE(run.id.error().starts_with("Couldn't start no-such-program-here: ")) << run.id.error();
  // A failed start must not leave a session behind in the manager.
  EXPECT_EQ(manager.session_count(), 0u);
}

TEST(Sessions, InputReachesTheProgram) {
  PtyManager manager;
  // /k keeps the shell running so that it can take input, and /q turns off its echoing of
  // commands.
  auto run = start(manager, make_spec("cmd.exe", {"/d", "/q", "/k"}));
  ASSERT_TRUE(run.id) << run.id.error();
  // %COMSPEC:~0,0% expands to nothing, so "typed-input" appears only in what the command prints.
  // The typed line itself, which the console may echo, does not contain it.
  ASSERT_TRUE(manager.write(*run.id, "echo typed-%COMSPEC:~0,0%input\r"));
  EXPECT_TRUE(run.data->wait_output("typed-input"));
  ASSERT_TRUE(manager.write(*run.id, "exit 5\r"));
  EXPECT_EQ(exit_code(run), 5);
}

TEST(Sessions, ZeroSizeIsOneCell) {
  PtyManager manager;
  auto run = start(manager, make_spec("cmd.exe", {"/d", "/c", "echo small"}, 0, 0));
  ASSERT_TRUE(run.id) << run.id.error();
  EXPECT_EQ(exit_code(run), 0);
}

TEST(Sessions, Resize) {
  PtyManager manager;
  auto run = start(manager, make_spec("cmd.exe", {"/d", "/q", "/k"}));
  ASSERT_TRUE(run.id) << run.id.error();
  auto resized = manager.resize(*run.id, 100, 0);
  // The session is ended before the result is judged, because the skip below returns from the
  // test.
  manager.kill(*run.id);
  exit_code(run);
  if (windows::testing::under_wine() && !resized)
    GTEST_SKIP() << "Wine's ResizePseudoConsole is not implemented: " << resized.error();
  EXPECT_TRUE(resized) << resized.error();
}

TEST(Sessions, KillReportsExitCodeOne) {
  PtyManager manager;
  auto run = start(manager, make_spec("cmd.exe", {"/d", "/q", "/k"}));
  ASSERT_TRUE(run.id) << run.id.error();
  manager.kill(*run.id);
  EXPECT_EQ(exit_code(run), 1);
}

TEST(Sessions, AfterTheExitWritesFailAndResizeAndKillDoNothing) {
  PtyManager manager;
  auto run = start(manager, cmd("exit 0"));
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_EQ(exit_code(run), 0);
  auto written = manager.write(*run.id, "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), kTerminalClosed);
  // Unlike a write, a resize of an ended session reports success.
  EXPECT_TRUE(manager.resize(*run.id, 10, 10));
  manager.kill(*run.id);
  EXPECT_EQ(manager.session_count(), 0u);
}

TEST(Sessions, ClosingAWindowEndsOnlyItsSessions) {
  PtyManager manager;
  auto mine = start(manager, make_spec("cmd.exe", {"/d", "/q", "/k"}), "orvane-2");
  auto other = start(manager, make_spec("cmd.exe", {"/d", "/q", "/k"}), "main");
  ASSERT_TRUE(mine.id && other.id);
  manager.kill_by_owner("orvane-2");
  EXPECT_EQ(exit_code(mine), 1);
  ASSERT_TRUE(manager.write(*other.id, "echo still-here\r"));
  EXPECT_TRUE(other.data->wait_output("still-here"));
  // A wait of zero only looks whether an exit has already been reported, so a session that is
  // still running does not delay the test.
  EXPECT_FALSE(other.exit->wait_json(std::chrono::milliseconds(0)));
  ASSERT_TRUE(manager.write(*other.id, "exit 0\r"));
  EXPECT_EQ(exit_code(other), 0);
}

}  // namespace
}  // namespace orvane::pty
