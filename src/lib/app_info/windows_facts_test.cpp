/*
 * Checks the Windows lookups without needing Windows: a FakeMachine stands for the programs and
 * files, and a MapEnvironment for the variables. Version parsing and the ssh search are tables of
 * cases, each run as its own named test. The path helpers the search relies on, and the quoting of
 * command arguments, are tested directly.
 */
#include "lib/app_info/windows_facts.hpp"

#include <gtest/gtest.h>

#include "lib/windows/fake_machine.hpp"
#include "lib/windows/paths.hpp"

namespace orvane::app_info {
namespace {

using windows::FakeMachine;

struct VerCase {
  // Becomes the suffix of the test name, so it must be unique within its table and use only
  // letters, digits and underscores.
  const char* name;
  std::string output;
  std::uint32_t build;
};

class VerOutput : public ::testing::TestWithParam<VerCase> {};

TEST_P(VerOutput, ParsesTheThirdPieceInsideBrackets) {
  const auto& c = GetParam();
  EXPECT_EQ(parse_windows_build(windows::bytes(c.output)), c.build);
}

// The cases that expect 22621 are failures showing the fallback, which is why the successful ones
// use other numbers. The two limits sit side by side: 4294967295 is the largest 32-bit value and
// is returned, while 4294967296 overflows and gives the fallback. In "two_pieces" the text runs
// out of dots before a third piece, and in "spaces" the blank before the digits is enough to
// refuse the number.
INSTANTIATE_TEST_SUITE_P(
    Table, VerOutput,
    ::testing::Values(
        VerCase{"usual", "\r\nMicrosoft Windows [Version 10.0.22631.4317]\r\n", 22631},
        VerCase{"three_pieces", "[Version 10.0.19045]", 19045}, VerCase{"plus_sign", "[Version 10.0.+26100.1]", 26100},
        VerCase{"later_brackets_ignored", "x [Version 6.1.7601] [1.2.3]", 7601},
        VerCase{"invalid_utf8_elsewhere", "\xff\xfe [Version 10.0.22000.1]", 22000},
        VerCase{"no_brackets", "Microsoft Windows Version 10.0.22631.4317", 22621},
        VerCase{"no_closing_bracket", "Microsoft Windows [Version 10.0.22631.4317", 22621},
        VerCase{"two_pieces", "[Version 10.22631]", 22621}, VerCase{"empty_third", "[Version 10.0..1]", 22621},
        VerCase{"not_a_number", "[Version 10.0.22x31.1]", 22621}, VerCase{"negative", "[Version 10.0.-5.1]", 22621},
        VerCase{"spaces", "[Version 10.0. 22631.1]", 22621}, VerCase{"overflow", "[Version 10.0.4294967296.1]", 22621},
        VerCase{"max_u32", "[Version 10.0.4294967295]", 4294967295u}, VerCase{"empty", "", 22621}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsBuild, RunsVerThroughCmdAndFallsBackWhenItCannotRun) {
  // With no program registered the run fails, yet the fake still records the call, so the exact
  // command line can be checked along with the fallback.
  FakeMachine none;
  EXPECT_EQ(windows_build(none), 22621u);
  ASSERT_EQ(none.calls().size(), 1u);
  EXPECT_EQ(none.calls()[0].first, "cmd.exe");
  EXPECT_EQ(none.calls()[0].second, (std::vector<std::string>{"/d", "/c", "ver"}));

  FakeMachine machine;
  machine.program("cmd.exe", {1, windows::bytes("Microsoft Windows [Version 10.0.26100.2605]")});
  EXPECT_EQ(windows_build(machine), 26100u);
}

struct SshCase {
  const char* name;
  MapEnvironment env;
  std::vector<std::string> files;
  std::string expected;
};

class SshPath : public ::testing::TestWithParam<SshCase> {};

TEST_P(SshPath, SystemClientThenPathThenBareName) {
  const auto& c = GetParam();
  FakeMachine machine;
  // Only the files listed in the case exist; everything else the search probes is a miss.
  for (const auto& f : c.files) machine.file(f);
  EXPECT_EQ(windows_ssh_path(c.env, machine), c.expected);
}

// In "first_path_hit" SystemRoot is D:\Win, so the client under C:\Windows is not considered. The
// search then misses in C:\A and finds C:\B\ssh.exe before C:\C, with the trailing backslash of
// "C:\B\" not doubled. In "empty_entries_skipped" a file named plain ssh.exe exists as well, but
// the empty entries must not lead to it.
INSTANTIATE_TEST_SUITE_P(
    Table, SshPath,
    ::testing::Values(
        SshCase{"system_default_root",
                {},
                {"C:\\Windows\\System32\\OpenSSH\\ssh.exe"},
                "C:\\Windows\\System32\\OpenSSH\\ssh.exe"},
        SshCase{"system_root_variable",
                {{"SystemRoot", "D:\\Win"}, {"PATH", "C:\\Tools"}},
                {"D:\\Win\\System32\\OpenSSH\\ssh.exe", "C:\\Tools\\ssh.exe"},
                "D:\\Win\\System32\\OpenSSH\\ssh.exe"},
        SshCase{"first_path_hit",
                {{"SystemRoot", "D:\\Win"}, {"PATH", "C:\\A;C:\\B\\;C:\\C"}},
                {"C:\\Windows\\System32\\OpenSSH\\ssh.exe", "C:\\B\\ssh.exe", "C:\\C\\ssh.exe"},
                "C:\\B\\ssh.exe"},
        SshCase{"quoted_entry_with_semicolon",
                {{"PATH", "C:\\A;\"C:\\Odd;Dir\";C:\\C"}},
                {"C:\\Odd;Dir\\ssh.exe", "C:\\C\\ssh.exe"},
                "C:\\Odd;Dir\\ssh.exe"},
        SshCase{"empty_entries_skipped", {{"PATH", ";;C:\\C;"}}, {"ssh.exe", "C:\\C\\ssh.exe"}, "C:\\C\\ssh.exe"},
        SshCase{"nothing_found", {{"SystemRoot", "E:\\NoSsh"}, {"PATH", "C:\\A;C:\\B"}}, {}, "ssh.exe"},
        SshCase{"no_path_at_all", {}, {}, "ssh.exe"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsPaths, SplitKeepsQuotedSemicolonsAndDropsQuotes) {
  // Quotes may start in the middle of an entry: d"e"f comes out as def. The empty entries after it
  // are dropped instead of becoming empty strings.
  EXPECT_EQ(windows::split_path_list("a;\"b;c\";d\"e\"f;;"), (std::vector<std::string>{"a", "b;c", "def"}));
  EXPECT_EQ(windows::split_path_list(""), std::vector<std::string>{});
  // The separator is added only when the folder does not already end in one.
  EXPECT_EQ(windows::join("C:\\", "x.exe"), "C:\\x.exe");
  EXPECT_EQ(windows::join("C:\\A", "x.exe"), "C:\\A\\x.exe");
}

TEST(WindowsPaths, ArgumentsQuotedForTheRuntimeParser) {
  // Arguments without blanks or quotes pass unchanged, even with backslashes in them. An empty
  // argument needs a pair of quotes, since it would otherwise vanish from the command line. Inside
  // quotes a backslash is doubled only where it comes before a quote, so the one after "C:" stays
  // single.
  const std::pair<std::string, std::string> cases[] = {
      {"ver", "ver"},
      {"/d", "/d"},
      {"", "\"\""},
      {"a b", "\"a b\""},
      {"C:\\Program Files\\", "\"C:\\Program Files\\\\\""},  // trailing backslash doubled before the quote
      {"say \"hi\"", "\"say \\\"hi\\\"\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},  // backslash before a quote: doubled, plus the quote's own
      {"C:\\no\\spaces", "C:\\no\\spaces"},
  };
  for (const auto& [arg, quoted] : cases) EXPECT_EQ(windows::quote_argument(arg), quoted) << arg;
}

TEST(WindowsComputerName, EmptyOrUnsetGivesWindowsPc) {
  EXPECT_EQ(windows_computer_name(MapEnvironment{{"COMPUTERNAME", "DESK-1"}}), "DESK-1");
  EXPECT_EQ(windows_computer_name(MapEnvironment{{"COMPUTERNAME", ""}}), "Windows PC");
  EXPECT_EQ(windows_computer_name(MapEnvironment{}), "Windows PC");
}

}  // namespace
}  // namespace orvane::app_info
