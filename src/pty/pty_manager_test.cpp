/*
 * Runs real programs through PtyManager and checks what they leave on two recording channels: raw
 * output on the data channel and the exit code as JSON on the exit channel. A typical test starts
 * a run, checks its id, waits for the exit code and only then reads the output, relying on all
 * output having arrived before the exit message. Tests that type, resize or kill first wait for a
 * marker the program prints, so that it is known to be running. Ids count up from 1 in each
 * manager, so tests build their own manager and can expect exact ids.
 */
#include "pty/pty_manager.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "lib/host/folders.hpp"
#include "lib/version.hpp"
#include "pty/pty_test_support.hpp"

namespace orvane::pty {
namespace {

using namespace std::chrono_literals;
using testing::make_spec;
using testing::start;
using testing::start_sh;

TEST(PtySessions, LargeBurstArrivesWholeBeforeTheSingleExit) {
  PtyManager manager;
  auto run = start(manager, make_spec("seq", {"1", "600000"}));  // about 4.5 MB, then exits at once
  ASSERT_TRUE(run.id) << run.id.error();
  EXPECT_EQ(*run.id, 1u);
  // The output is read below without another wait, so bytes that trail the exit message make the
  // size check fail.
  ASSERT_EQ(run.exit->wait_json(), Json(0));

  std::string expected;
  // The terminal turns each "\n" that seq prints into "\r\n". The digits take 3,488,895 bytes and
  // the line ends 1,200,000, so 4,688,895 bytes are expected.
  for (int i = 1; i <= 600000; ++i) expected += std::to_string(i) + "\r\n";
  std::string got = run.data->output();
  ASSERT_EQ(got.size(), expected.size());
  // EXPECT_TRUE on a plain comparison keeps a mismatch from printing both multi-megabyte strings.
  EXPECT_TRUE(got == expected);
  for (const auto& m : run.data->messages()) EXPECT_TRUE(std::holds_alternative<std::vector<std::uint8_t>>(m));
  EXPECT_EQ(run.exit->messages().size(), 1u);
  // Read with no wait after the exit message, so this holds only if the session is removed before
  // that message is sent.
  EXPECT_EQ(manager.session_count(), 0u);
}

// One row of the exit table: a shell script and the code the exit channel must carry for it.
struct ExitCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* script;
  // The exit status as given, or 128 plus the signal number when a signal ended the program.
  int code;
};

class ExitCodes : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodes, ReportTheStatusOrSignal) {
  PtyManager manager;
  auto run = start_sh(manager, GetParam().script);
  ASSERT_TRUE(run.id) << run.id.error();
  EXPECT_EQ(run.exit->wait_json(), Json(GetParam().code));
}

// The shell replaces $$ with its own process id, so the last three scripts signal themselves: TERM
// (15) gives 143, HUP (1) gives 129 and KILL (9) gives 137.
INSTANTIATE_TEST_SUITE_P(Table, ExitCodes,
                         ::testing::Values(ExitCase{"success", "exit 0", 0}, ExitCase{"status", "exit 42", 42},
                                           ExitCase{"status_255", "exit 255", 255},
                                           ExitCase{"terminated", "kill -TERM $$", 128 + SIGTERM},
                                           ExitCase{"hung_up", "kill -HUP $$", 128 + SIGHUP},
                                           ExitCase{"killed_by_itself", "kill -KILL $$", 128 + SIGKILL}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PtySessions, KillReportsOneAndLaterCallsSeeAClosedTerminal) {
  PtyManager manager;
  // exec replaces the shell with sleep, so the process that kill must end is the session's own and
  // not a child of it.
  auto run = start_sh(manager, "echo ready; exec sleep 30");
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_TRUE(run.data->wait_output("ready"));
  EXPECT_TRUE(manager.write(*run.id, "typed\n"));
  manager.kill(*run.id);
  // A session ended through kill reports a plain 1, not 128 plus a signal number as in the table
  // above.
  EXPECT_EQ(run.exit->wait_json(), Json(1));

  // After the end, write reports an error while resize and a second kill pass quietly. The unknown
  // id 12345 gets the same answers as a session that has ended.
  EXPECT_EQ(manager.write(*run.id, "x"), std::unexpected(std::string("The terminal has closed.")));
  EXPECT_TRUE(manager.resize(*run.id, 100, 40));
  manager.kill(*run.id);
  EXPECT_EQ(manager.write(12345, "x"), std::unexpected(std::string("The terminal has closed.")));
  EXPECT_TRUE(manager.resize(12345, 1, 1));
  // The second kill must not have added another exit message.
  EXPECT_EQ(run.exit->messages().size(), 1u);
}

TEST(PtySessions, SizeZeroBecomesOneCellAndResizeReachesTheProgram) {
  PtyManager manager;
  // stty size prints rows before columns. The read holds the shell until a newline is typed, so
  // the second stty runs only after the resize below.
  auto run = start(manager, make_spec("sh", {"-c", "stty size; read line; stty size"}, 0, 0));
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_TRUE(run.data->wait_output("1 1\r\n")) << run.data->output();
  // Zero columns are raised to 1 and the 7 rows are kept, which stty prints as "7 1". The resize
  // must come before the newline that lets the script go on.
  ASSERT_TRUE(manager.resize(*run.id, 0, 7));
  ASSERT_TRUE(manager.write(*run.id, "\n"));
  EXPECT_TRUE(run.data->wait_output("7 1\r\n")) << run.data->output();
  EXPECT_EQ(run.exit->wait_json(), Json(0));
}

TEST(PtySessions, InputReachesTheProgramWhole) {
  PtyManager manager;
  // Raw mode, no echo: the program sees exactly the bytes written and prints their count.
  auto run = start_sh(manager, "stty raw -echo; echo ready; head -c 300000 | wc -c");
  ASSERT_TRUE(run.id) << run.id.error();
  // Text written before stty has taken effect would be echoed and edited by the terminal, so the
  // test waits for the marker first.
  ASSERT_TRUE(run.data->wait_output("ready"));
  std::string text;
  // The loop overshoots and the resize below cuts to exactly 300000 bytes, possibly in the middle
  // of the two-byte character; only bytes are counted. If fewer arrived, head would keep waiting
  // and the count would never be printed.
  for (int i = 0; text.size() < 300000; ++i) text += "line " + std::to_string(i) + " \xc3\xa9\n";
  text.resize(300000);
  ASSERT_TRUE(manager.write(*run.id, text));
  EXPECT_TRUE(run.data->wait_output("300000")) << run.data->output();
  EXPECT_EQ(run.exit->wait_json(), Json(0));
}

// What the host ignores, handles or blocks must not reach the program, nor any descriptor but the
// terminal; and the terminal is the program's own, with its session in the foreground.
TEST(PtySessions, TheProgramLeadsItsSessionOnItsTerminalWithDefaultSignalsAndOnlyTheStandardDescriptors) {
  // Ignored signals and the blocked mask are both inherited across fork and exec. One signal of
  // each kind is set up here, so that a spawn that doesn't reset them shows up in the program's
  // status.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGUSR1, &ignore, &before), 0);
  sigset_t blocked;
  sigset_t old_mask;
  ::sigemptyset(&blocked);
  ::sigaddset(&blocked, SIGUSR2);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &blocked, &old_mask), 0);

  PtyManager manager;
  // ps prints the session id and the terminal's foreground group; both must equal the shell's own
  // process id for "leads" to appear. ls reads the shell's descriptor folder by its id, so
  // descriptors of ls itself don't count.
  auto run = start_sh(manager,
                      "set -- $(ps -o sid=,tpgid= -p $$); [ \"$1\" = $$ ] && [ \"$2\" = $$ ] && echo leads; "
                      "case $(tty) in /dev/pts/*) echo tty;; esac; "
                      "ls -1 /proc/$$/fd; sed -n 's/^Sig\\(Blk\\|Ign\\):[[:space:]]*/\\1 /p' /proc/$$/status");
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::sigaction(SIGUSR1, &before, nullptr);
  // The host's signal state is restored before this check, because a failed ASSERT leaves the test
  // at once.
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_EQ(run.exit->wait_json(), Json(0)) << run.data->output();

  std::istringstream lines(run.data->output());
  std::vector<std::string> got;
  // getline splits at "\n" and leaves the terminal's "\r", which is cut off here.
  for (std::string line; std::getline(lines, line);) got.push_back(line.substr(0, line.find('\r')));
  // The lines are "leads", "tty", three descriptors, the blocked mask and the ignored mask.
  ASSERT_EQ(got.size(), 7u) << run.data->output();
  EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 5),
            (std::vector<std::string>{"leads", "tty", "0", "1", "2"}));
  EXPECT_EQ(got[5], "Blk 0000000000000000");
  // The C library keeps its two own signals (32 and 33) ignored in the programs it starts; no
  // program can use them. Every other signal starts with its default action.
  ASSERT_EQ(got[6].rfind("Ign ", 0), 0u) << got[6];
  std::uint64_t ignored = std::stoull(got[6].substr(4), nullptr, 16);
  // Signal n is bit n - 1 of the mask, so 32 and 33 are bits 31 and 32. An inherited ignore of
  // SIGUSR1 would show up as another bit and fail here.
  EXPECT_EQ(ignored & ~((std::uint64_t{1} << 31) | (std::uint64_t{1} << 32)), 0u) << got[6];
}

class StartFolder : public ::testing::TestWithParam<std::string> {};

TEST_P(StartFolder, IsTheProfileFolderUnlessCwdIsAFolder) {
  auto scratch = std::filesystem::temp_directory_path() / ("orvane-pty-cwd-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch);
  std::ofstream(scratch / "file") << "x";
  // pwd -P prints the path with symbolic links resolved, so the expected path is made canonical
  // too.
  auto folder = std::filesystem::canonical(scratch);

  auto spec = make_spec("sh", {"-c", "pwd -P"});
  // "null" matches none of the branches below and leaves cwd as make_spec set it.
  const std::string& kind = GetParam();
  if (kind == "folder") spec.cwd = folder.string();
  if (kind == "file") spec.cwd = (folder / "file").string();
  if (kind == "missing") spec.cwd = (folder / "missing").string();

  PtyManager manager;
  auto run = start(manager, spec);
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_EQ(run.exit->wait_json(), Json(0));
  auto expected = kind == "folder" ? folder : std::filesystem::canonical(profile_folder());
  EXPECT_EQ(run.data->output(), expected.string() + "\r\n");
  std::filesystem::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Table, StartFolder, ::testing::Values("folder", "file", "missing", "null"));

TEST(PtySessions, EnvironmentNamesTheTerminalAndPtySpecEntriesWin) {
  PtyManager manager;
  // ${TERM:+set} prints "set" when TERM has any non-empty value, so the test doesn't depend on
  // which terminal type the host has.
  auto spec = make_spec("sh", {"-c", "echo \"$TERM_PROGRAM|$TERM_PROGRAM_VERSION|$COLORTERM|$EXTRA|${TERM:+set}\""});
  auto plain = start(manager, spec);
  spec.env = {{"TERM_PROGRAM", "Custom"}, {"EXTRA", "x y"}};
  auto custom = start(manager, spec);
  ASSERT_TRUE(plain.id && custom.id);
  ASSERT_EQ(plain.exit->wait_json(), Json(0));
  ASSERT_EQ(custom.exit->wait_json(), Json(0));
  const std::string version(program_version());
  EXPECT_EQ(plain.data->output(), "Orvane|" + version + "|truecolor||set\r\n");
  EXPECT_EQ(custom.data->output(), "Custom|" + version + "|truecolor|x y|set\r\n");
}

// Files that exist but cannot run: one without permission to execute, one in no known format.
class StartFailures : public ::testing::TestWithParam<std::pair<std::string, std::string>> {
 protected:
  // Runs once before the first case, and the files stay until TearDownTestSuite. The path depends
  // only on the process id, so every call of folder() gives the same one.
  static void SetUpTestSuite() {
    std::filesystem::create_directories(folder());
    std::ofstream(folder() / "plain") << "text";
    std::ofstream(folder() / "junk") << "\x01\x02 not a program";
    // With the execute permission granted, starting this file gets past the permission check and
    // fails on its format instead.
    std::filesystem::permissions(folder() / "junk", std::filesystem::perms::owner_all);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(folder()); }
  static std::filesystem::path folder() {
    return std::filesystem::temp_directory_path() / ("orvane-pty-start-" + std::to_string(::getpid()));
  }
};

TEST_P(StartFailures, NameTheCommandAndRegisterNothing) {
  std::string command = GetParam().first;
  // A leading '@' means a file inside folder(), so "@junk" becomes the full path of junk there.
  // The error must name that full path.
  if (command.starts_with("@")) command = (folder() / command.substr(1)).string();
  PtyManager manager;
  auto data = std::make_shared<RecordingChannel>();
  auto exit = std::make_shared<RecordingChannel>();
  auto id = manager.spawn(make_spec(command), "main", data, exit);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error(), "Couldn't start " + command + ": " + GetParam().second);
  EXPECT_EQ(manager.session_count(), 0u);
  // attempts() also counts sends that fail, so zero means that nothing was even tried.
  EXPECT_EQ(exit->attempts(), 0u);
  // No id was used up.
  auto next = start(manager, make_spec("true"));
  ASSERT_TRUE(next.id);
  EXPECT_EQ(*next.id, 1u);
  EXPECT_EQ(next.exit->wait_json(), Json(0));
}

// A bare name found nowhere and a missing path give the same text. /tmp exists, but executing a
// folder is refused as a permission error.
INSTANTIATE_TEST_SUITE_P(Table, StartFailures,
                         ::testing::Values(std::pair{"nosuchcmd", "No such file or directory"},
                                           std::pair{"/no/such/program", "No such file or directory"},
                                           std::pair{"@plain", "Permission denied"},
                                           std::pair{"@junk", "Exec format error"},
                                           std::pair{"/tmp", "Permission denied"}));

TEST(PtySessions, KillByOwnerEndsOnlyThatWindowsSessions) {
  PtyManager manager;
  auto a = start_sh(manager, "exec sleep 30", "main");
  auto b = start_sh(manager, "exec sleep 30", "main");
  auto other = start_sh(manager, "echo ready; exec cat", "orvane-1");
  ASSERT_TRUE(a.id && b.id && other.id);
  EXPECT_EQ(*a.id, 1u);
  // Ids run on across owners, so the third session gets 3 although it is the first of its window.
  EXPECT_EQ(*other.id, 3u);
  ASSERT_TRUE(other.data->wait_output("ready"));

  manager.kill_by_owner("main");
  EXPECT_EQ(a.exit->wait_json(), Json(1));
  EXPECT_EQ(b.exit->wait_json(), Json(1));
  EXPECT_EQ(manager.session_count(), 1u);
  EXPECT_TRUE(manager.write(*other.id, "still here\n"));
  EXPECT_TRUE(other.data->wait_output("still here\r\n"));
  // A limit of 0 ms only looks at what has already arrived, and nullopt means no exit message yet.
  EXPECT_FALSE(other.exit->wait_json(0ms));

  manager.kill_all();
  EXPECT_EQ(other.exit->wait_json(), Json(1));
}

TEST(PtySessions, AGoneWindowNeverStallsTheProgram) {
  PtyManager manager;
  // 20 MB is far more than a terminal buffers. If the manager stopped reading once its sends
  // failed, head would block on a write and never exit.
  auto run = start(manager, make_spec("head", {"-c", "20000000", "/dev/zero"}));
  ASSERT_TRUE(run.id);
  run.data->set_gone();
  EXPECT_EQ(run.exit->wait_json(30s), Json(0));
}

TEST(PtySessions, ABackgroundProgramHoldingTheTerminalDoesNotDelayTheExit) {
  PtyManager manager;
  // The background sleep ignores the hang-up and keeps the terminal open after its shell ends.
  auto run = start_sh(manager, "trap '' HUP; sleep 20 & echo \"pid=$!\"; exit 5");
  ASSERT_TRUE(run.id);
  auto begun = std::chrono::steady_clock::now();
  // The limit is shorter than the 20 second sleep, so waiting for the terminal to close before
  // reporting the exit would fail here.
  EXPECT_EQ(run.exit->wait_json(15s), Json(5));
  EXPECT_LT(std::chrono::steady_clock::now() - begun, 15s);
  auto out = run.data->output();
  auto at = out.find("pid=");
  // Checked before the number is parsed; stoi then stops at the line end. The kill keeps the sleep
  // from outliving the test.
  ASSERT_NE(at, std::string::npos) << out;
  ::kill(std::stoi(out.substr(at + 4)), SIGKILL);
}

std::set<std::string> thread_names() {
  std::set<std::string> names;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    names.insert(name);
  }
  return names;
}

TEST(PtySessions, EachSessionHasItsNamedThreads) {
  PtyManager manager;
  auto run = start(manager, make_spec("cat"));
  ASSERT_TRUE(run.id);
  const std::set<std::string> wanted{"pty-1-read", "pty-1-send", "pty-1-wait", "pty-1-write"};
  auto has_all = [&] {
    auto names = thread_names();
    // std::includes needs both ranges sorted, which std::set guarantees.
    return std::includes(names.begin(), names.end(), wanted.begin(), wanted.end());
  };
  // The names may appear a little after start returns, so they are polled for up to 250 times 20
  // ms, about 5 seconds.
  for (int i = 0; i < 250 && !has_all(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(has_all());
  manager.kill(*run.id);
  EXPECT_EQ(run.exit->wait_json(), Json(1));
}

TEST(PtySessions, DestroyingTheManagerEndsEverySession) {
  auto data = std::make_shared<RecordingChannel>();
  auto exit = std::make_shared<RecordingChannel>();
  {
    // The inner block destroys the manager while the channels live on outside it.
    PtyManager manager;
    ASSERT_TRUE(manager.spawn(make_spec("sleep", {"30"}), "main", data, exit));
  }
  // No waiting is allowed: the exit message must already be there when the destructor returns.
  EXPECT_EQ(exit->wait_json(0ms), Json(1));
}

}  // namespace
}  // namespace orvane::pty
