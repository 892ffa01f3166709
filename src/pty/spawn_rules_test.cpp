/*
 * Checks the spawn rules on fixed inputs, without starting a process. Lambdas answer whether a
 * path is a folder or an executable, so the expected results don't depend on the machine's files.
 */
#include "pty/spawn_rules.hpp"

#include <gtest/gtest.h>

#include <set>

namespace orvane::pty {
namespace {

TEST(SpawnRules, SizeHasAFloorOfOneCell) {
  EXPECT_EQ(floor_size(0, 0), (PtySize{1, 1}));
  EXPECT_EQ(floor_size(0, 24), (PtySize{1, 24}));
  EXPECT_EQ(floor_size(65535, 1), (PtySize{65535, 1}));
}

TEST(SpawnRules, EnvironmentLayersInOrder) {
  EnvVars base{{"PATH", "/bin"}, {"TERM_PROGRAM", "Other"}, {"HOME", "/root"}};
  EnvVars defaults{{"TERM", "xterm-256color"}, {"HOME", "/ignored"}};
  EnvVars spec{{"COLORTERM", "24bit"}, {"EXTRA", "x"}};
  EnvVars env = session_environment(base, "1.2.3", defaults, spec);
  // The vectors are compared with their order. TERM_PROGRAM is replaced in place and stays second;
  // COLORTERM is appended as "truecolor" and then overwritten in place by the spec's "24bit". HOME
  // is already set, so its default is dropped.
  EXPECT_EQ(env, (EnvVars{{"PATH", "/bin"},
                          {"TERM_PROGRAM", "Orvane"},
                          {"HOME", "/root"},
                          {"TERM_PROGRAM_VERSION", "1.2.3"},
                          {"COLORTERM", "24bit"},
                          {"TERM", "xterm-256color"},
                          {"EXTRA", "x"}}));
}

TEST(SpawnRules, HostTermIsKeptAndPtySpecTermWins) {
  EnvVars defaults{{"TERM", "xterm-256color"}};
  // The pointer refers to a temporary environment, which lives just long enough to be read within
  // the same expression.
  EXPECT_EQ(*find_variable(session_environment({{"TERM", "screen"}}, "v", defaults, {}), "TERM"), "screen");
  EXPECT_EQ(*find_variable(session_environment({}, "v", defaults, {{"TERM", "vt100"}}), "TERM"), "vt100");
}

TEST(SpawnRules, StartFolderNeedsAnExistingFolder) {
  auto only_tmp = [](const std::filesystem::path& p) { return p == "/tmp"; };
  EXPECT_EQ(start_folder("/tmp", only_tmp, "/home/u"), "/tmp");
  EXPECT_EQ(start_folder("/etc/passwd", only_tmp, "/home/u"), "/home/u");
  EXPECT_EQ(start_folder(std::nullopt, only_tmp, "/home/u"), "/home/u");
  // This predicate accepts every path, so only the check for an empty cwd can lead to the profile
  // folder.
  EXPECT_EQ(start_folder(
                "", [](const auto&) { return true; }, "/home/u"),
            "/home/u");
}

struct LookupCase {
  const char* name;
  const char* command;
  const char* path;
  // The path find_program must return, or nullopt when the search has to fail.
  std::optional<std::string> found;
};

class ProgramLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(ProgramLookup, SearchesPathFoldersInOrder) {
  // bash is in two folders so that the order of the search shows.
  const std::set<std::string> executables{"/usr/bin/bash", "/bin/bash", "/opt/x/tool", "/start/rel/tool"};
  auto is_exec = [&](const std::string& p) { return executables.contains(p); };
  const auto& c = GetParam();
  EXPECT_EQ(find_program(c.command, c.path, "/start", is_exec), c.found);
}

// "::/opt/x:" splits into two empty entries, /opt/x and a last empty one. "/no/such" is in no
// executable set, yet comes back unchanged because a command with a slash is never checked.
INSTANTIATE_TEST_SUITE_P(Table, ProgramLookup,
                         ::testing::Values(LookupCase{"first_folder_wins", "bash", "/usr/bin:/bin", "/usr/bin/bash"},
                                           LookupCase{"later_folder", "tool", "/usr/bin:/opt/x", "/opt/x/tool"},
                                           LookupCase{"empty_entries_skipped", "tool", "::/opt/x:", "/opt/x/tool"},
                                           LookupCase{"relative_entry_from_start", "tool", "rel", "/start/rel/tool"},
                                           LookupCase{"not_found", "nosuchcmd", "/usr/bin:/bin", std::nullopt},
                                           LookupCase{"path_used_as_is", "./x/y", "/usr/bin", "./x/y"},
                                           LookupCase{"absolute_used_as_is", "/no/such", "/usr/bin", "/no/such"},
                                           LookupCase{"empty_command", "", "/usr/bin", std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SpawnRules, ThreadNamesFitTheSystemLimit) {
  EXPECT_EQ(session_thread_name(1, "read"), "pty-1-read");
  // "pty-999999-wait" has exactly 15 characters and still fits. One more digit makes 16, so the
  // next case loses its prefix.
  EXPECT_EQ(session_thread_name(999999, "wait"), "pty-999999-wait");
  EXPECT_EQ(session_thread_name(1000000, "send"), "1000000-send");
  // The largest id has ten digits; with the dash and a four-letter role that is 15 again, so
  // nothing more is cut.
  EXPECT_EQ(session_thread_name(4294967295u, "wait"), "4294967295-wait");
}

TEST(SpawnRules, BusyProgramIsTheForegroundGroupsName) {
  EXPECT_EQ(busy_program(42, 42, "bash\n"), std::nullopt);
  EXPECT_EQ(busy_program(0, 42, "bash\n"), std::nullopt);
  EXPECT_EQ(busy_program(-1, 42, "bash\n"), std::nullopt);
  EXPECT_EQ(busy_program(43, 42, "sleep\n"), "sleep");
  // An empty name still counts as busy: the result holds an empty string and is not nullopt.
  EXPECT_EQ(busy_program(43, 42, ""), "");
  // Escape, bell and the byte 0xff each turn into one '?', and the text after the line end is
  // dropped.
  EXPECT_EQ(busy_program(43, 42, "a\x1b]0;x\x07\xff\nrest"), "a?]0;x??");
  EXPECT_EQ(busy_program(43, 42, std::string(100, 'x')), std::string(kProgramNameLimit, 'x'));
}

}  // namespace
}  // namespace orvane::pty
