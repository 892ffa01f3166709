/*
 * Checks the launch rules with made-up variables and a made-up set of files, so the real machine's
 * folders and settings do not affect the outcome. Merging and program search run once per table
 * row, named by its first field, while the environment block and the command line are compared
 * with literal results.
 */
#include "pty/conpty_launch_windows.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

namespace orvane::pty::windows_launch {
namespace {

struct MergeCase {
  const char* name;
  EnvVars process, system, user;
  EnvVars expected;
};

class EnvironmentMerge : public ::testing::TestWithParam<MergeCase> {};

// The comparison covers order and spelling too: a replaced variable keeps its place and its name,
// and a new one goes to the end.
TEST_P(EnvironmentMerge, SystemThenUserOverTheProcess) {
  EXPECT_EQ(merge_environment(GetParam().process, GetParam().system, GetParam().user), GetParam().expected);
}

// In the first case the user's "PATH" matches the "Path" of the process, so one entry remains
// under the old spelling.
INSTANTIATE_TEST_SUITE_P(
    Rules, EnvironmentMerge,
    ::testing::Values(
        MergeCase{"user_path_appended",
                  {{"Path", "old"}},
                  {{"Path", "C:\\W"}},
                  {{"PATH", "C:\\U"}},
                  {{"Path", "C:\\W;C:\\U"}}},
        MergeCase{"system_username_ignored", {{"USERNAME", "me"}}, {{"username", "SYSTEM"}}, {}, {{"USERNAME", "me"}}},
        MergeCase{"user_replaces_system", {}, {{"TEMP", "C:\\T"}}, {{"temp", "C:\\U\\T"}}, {{"TEMP", "C:\\U\\T"}}},
        MergeCase{"user_path_without_system_path", {{"Path", "p"}}, {}, {{"Path", "C:\\U"}}, {{"Path", "C:\\U"}}},
        MergeCase{
            "new_variables_added", {{"A", "1"}}, {{"B", "2"}}, {{"C", "3"}}, {{"A", "1"}, {"B", "2"}, {"C", "3"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Widens byte by byte, which is right only for ASCII, all that these cases use.
std::wstring ascii_widen(std::string_view s) { return std::wstring(s.begin(), s.end()); }

TEST(EnvironmentBlock, IsSortedWithoutCaseOneEntryPerNameAndDoublyTerminated) {
  EnvVars vars{{"b", "1"}, {"Path", "x"}, {"A", "2"}, {"PATH", "y"}, {"", "dropped"}};
  // "PATH" replaces the x of "Path" with y but keeps the first spelling, and the unnamed entry is
  // skipped. The NULs are added as characters because a literal converted to a string would end at
  // the first one.
  const std::wstring expected = std::wstring(L"A=2") + L'\0' + L"b=1" + L'\0' + L"Path=y" + L'\0' + L'\0';
  EXPECT_EQ(environment_block(vars, ascii_widen), expected);
  EXPECT_EQ(environment_block({}, ascii_widen), std::wstring(2, L'\0'));
}

struct SearchCase {
  const char* name;
  std::string command;
  std::string path;
  std::string pathext;
  // Spelled as the search builds it from folder, command and extension, not as the file set stores
  // it.
  std::optional<std::string> expected;
};

class ProgramSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ProgramSearch, FindsTheFirstFileWithAnExtensionOfPathext) {
  // "c:\b\tool" has no extension, so a search for "tool" must pass over it and find "tool.exe".
  const std::set<std::string> files{"c:\\w\\cmd.exe", "c:\\a\\tool.cmd",           "c:\\b\\tool.exe",
                                    "c:\\b\\tool",    "c:\\start\\sub\\local.exe", "d:\\x\\abs.com"};
  // Like the file system, names match without regard to case.
  auto lower = [](std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  auto is_file = [&](const std::string& p) { return files.contains(lower(p)); };
  EXPECT_EQ(find_program(GetParam().command, GetParam().path, GetParam().pathext, "C:\\start", is_file),
            GetParam().expected);
}

// Folder order outranks extension order: "tool" in "C:\A;C:\B" with ".EXE;.CMD" gives
// "C:\A\tool.CMD", although "C:\B\tool.exe" has the earlier extension.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProgramSearch,
    ::testing::Values(
        SearchCase{"bare_name", "cmd", "C:\\W", ".COM;.EXE", std::string("C:\\W\\cmd.EXE")},
        SearchCase{"with_extension", "cmd.exe", "C:\\W", ".COM;.EXE", std::string("C:\\W\\cmd.exe")},
        SearchCase{"folders_in_order", "tool", "C:\\A;C:\\B", ".EXE;.CMD", std::string("C:\\A\\tool.CMD")},
        SearchCase{"extensions_in_order", "tool", "C:\\B", ".EXE", std::string("C:\\B\\tool.EXE")},
        SearchCase{"pathext_default_exe", "tool", "C:\\B", "", std::string("C:\\B\\tool.EXE")},
        SearchCase{"quoted_folder", "cmd", "\"C:\\W\";C:\\B", ".EXE", std::string("C:\\W\\cmd.EXE")},
        SearchCase{"absolute_path", "D:\\x\\abs", "", ".COM", std::string("D:\\x\\abs.COM")},
        SearchCase{"relative_path_from_start", "sub\\local", "", ".EXE", std::string("C:\\start\\sub\\local.EXE")},
        SearchCase{"missing", "nope", "C:\\W;C:\\B", ".EXE", std::nullopt},
        SearchCase{"empty_path_searches_nothing", "cmd", "", ".EXE", std::nullopt},
        SearchCase{"empty_command", "", "C:\\W", ".EXE", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, QuotesWhatNeedsIt) {
  // Only the parts with spaces gain quotes, and the program name follows the same rule as the
  // arguments.
  EXPECT_EQ(command_line("cmd.exe", {"/d", "/c", "echo a b"}), "cmd.exe /d /c \"echo a b\"");
  EXPECT_EQ(command_line("C:\\Program Files\\x.exe", {}), "\"C:\\Program Files\\x.exe\"");
}

}  // namespace
}  // namespace orvane::pty::windows_launch
