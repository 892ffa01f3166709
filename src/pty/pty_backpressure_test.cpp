// A program that does not keep up, in either direction: a paste into a program that does not
// read, and a flood of output into a window that does not take it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "lib/testing/temp_dir.hpp"
#include "pty/output_pump.hpp"
#include "pty/pty_manager.hpp"
#include "pty/pty_test_support.hpp"

namespace orvane::pty {
namespace {

using namespace std::chrono_literals;
using orvane::testing::read_file;
using orvane::testing::TempDir;
using testing::make_spec;
using testing::start;
using testing::start_sh;

constexpr std::size_t kPiece = 1'000'000;  // one write of a pasted file
constexpr int kPieces = 10;                // a 10 MB paste

// Lines of text numbered by piece and line, so any loss, repeat or reordering shows.
std::string paste_piece(int piece) {
  std::string text;
  for (int line = 0; text.size() < kPiece; ++line)
    text += "piece " + std::to_string(piece) + " line " + std::to_string(line) + "\n";
  text.resize(kPiece - 1);
  return text + "\n";
}

// Runs `work` off the test thread; fails instead of hanging when it does not come back.
template <typename F>
auto returns(F work) {
  auto future = std::async(std::launch::async, std::move(work));
  EXPECT_EQ(future.wait_for(20s), std::future_status::ready) << "the call did not return";
  return future.get();
}

TEST(StuckInput, WritesNeverWaitForAProgramThatDoesNotRead) {
  PtyManager manager;
  auto stuck = start(manager, make_spec("sleep", {"30"}));
  auto other = start_sh(manager, "echo ready; exec cat");
  ASSERT_TRUE(stuck.id && other.id);
  ASSERT_TRUE(other.data->wait_output("ready"));

  auto results = returns([&] {
    std::vector<std::expected<void, std::string>> all;
    for (int i = 0; i < kPieces; ++i) all.push_back(manager.write(*stuck.id, paste_piece(i)));
    return all;
  });
  // The queue takes whole writes while they fit, then refuses the rest, each at once.
  const std::size_t fits = kInputQueueLimit / kPiece;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i < fits)
      EXPECT_TRUE(results[i]) << i << ": " << results[i].error();
    else
      EXPECT_EQ(results[i], std::unexpected(std::string(kInputNotRead))) << i;
  }
  EXPECT_LE(manager.backlog(*stuck.id)->input, kInputQueueLimit);

  // Another session, and the stuck one's own resize and kill, are not held up by the paste.
  returns([&] { return manager.write(*other.id, "typed\n"); });
  EXPECT_TRUE(other.data->wait_output("typed\r\n"));
  EXPECT_TRUE(returns([&] { return manager.resize(*stuck.id, 100, 40); }));
  returns([&] { manager.kill(*stuck.id); });
  EXPECT_EQ(stuck.exit->wait_json(), Json(1));
  manager.kill(*other.id);
  EXPECT_EQ(other.exit->wait_json(), Json(1));
}

// A program that reads nothing until the test opens its gate, then copies its input, byte for
// byte, into a file.
class GatedReader : public ::testing::Test {
 protected:
  void SetUp() override {
    auto spec =
        make_spec("sh", {"-c", "stty raw -echo; echo ready; while [ ! -e gate ]; do sleep 0.02; done; exec cat > got"});
    spec.cwd = folder.path().string();
    run = start(manager, spec);
    ASSERT_TRUE(run.id) << run.id.error();
    ASSERT_TRUE(run.data->wait_output("ready"));
  }
  void TearDown() override {
    if (run.id) manager.kill(*run.id);
  }

  void open_gate() { std::ofstream(folder.path() / "gate") << ""; }
  std::string got() { return read_file(folder.path() / "got"); }
  // Waits until the program has copied input ending in `tail`; false if it never does.
  bool wait_for_tail(std::string_view tail) {
    for (int i = 0; i < 1500; ++i) {
      if (got().ends_with(tail)) return true;
      std::this_thread::sleep_for(20ms);
    }
    return false;
  }
  // Writes `text`, and again while the queue has no room for it, as a user pasting again later.
  std::expected<void, std::string> write_until_taken(const std::string& text) {
    for (int i = 0;; ++i) {
      auto written = manager.write(*run.id, text);
      if (written || written.error() != kInputNotRead || i == 3000) return written;
      std::this_thread::sleep_for(10ms);
    }
  }

  TempDir folder{"orvane-pty-input"};
  PtyManager manager;
  testing::Run run;
};

TEST_F(GatedReader, APasteArrivesWholeAndInOrderAndARefusedWriteLeavesNothingBehind) {
  std::string expected;
  int piece = 0;
  // Fill the queue until a write is refused, then let the program read and send the rest.
  for (; piece < kPieces; ++piece) {
    auto written = manager.write(*run.id, paste_piece(piece));
    if (!written) {
      ASSERT_EQ(written.error(), kInputNotRead);
      break;
    }
    expected += paste_piece(piece);
  }
  ASSERT_LT(piece, kPieces) << "the queue never filled";
  open_gate();
  for (; piece < kPieces; ++piece) {
    ASSERT_TRUE(write_until_taken(paste_piece(piece)));
    expected += paste_piece(piece);
  }
  ASSERT_TRUE(wait_for_tail(paste_piece(kPieces - 1)));
  std::string copied = got();
  ASSERT_EQ(copied.size(), expected.size());
  EXPECT_TRUE(copied == expected);
}

TEST_F(GatedReader, CtrlCDropsThePasteStillQueuedAndArrivesNext) {
  std::string paste;
  for (int piece = 0; piece < 3; ++piece) {
    ASSERT_TRUE(manager.write(*run.id, paste_piece(piece)));
    paste += paste_piece(piece);
  }
  ASSERT_TRUE(manager.write(*run.id, "\x03"));
  EXPECT_LE(manager.backlog(*run.id)->input, 1u);  // at most the Ctrl+C itself waits
  ASSERT_TRUE(manager.write(*run.id, "after"));
  open_gate();
  ASSERT_TRUE(
      wait_for_tail("\x03"
                    "after"));
  // What the terminal had taken before the Ctrl+C comes first, as in any terminal; the rest of
  // the paste is gone.
  std::string copied = got();
  std::string before = copied.substr(0, copied.size() - 6);
  EXPECT_LT(before.size(), kPiece);
  EXPECT_TRUE(paste.starts_with(before));
}

// The program named by `comm` among this process's children.
pid_t child_named(const std::string& comm) {
  const std::string me = std::to_string(::getpid());
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && line.substr(open + 1, close - open - 1) == comm) return std::stoi(line);
  }
  return -1;
}

// Bytes the process has written so far.
std::size_t bytes_written(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::size_t value = 0;
  while (io >> key >> value)
    if (key == "wchar:") return value;
  return 0;
}

TEST(OutputFlood, AWindowThatDoesNotTakeOutputHoldsTheProgramAndLosesNothing) {
  constexpr int kLines = 2'000'000;  // about 15 MB
  std::string expected;
  for (int i = 1; i <= kLines; ++i) expected += std::to_string(i) + "\r\n";

  PtyManager manager;
  testing::Run run;
  run.data->hold();
  run.id = manager.spawn(make_spec("seq", {"1", std::to_string(kLines)}), "main", run.data, run.exit);
  ASSERT_TRUE(run.id) << run.id.error();
  pid_t seq = -1;
  for (int i = 0; i < 500 && seq < 0; ++i, std::this_thread::sleep_for(10ms)) seq = child_named("seq");
  ASSERT_GT(seq, 0);

  // Wait until the program stops making progress: it is blocked in its write.
  std::size_t written = bytes_written(seq);
  for (int i = 0; i < 200; ++i) {
    std::this_thread::sleep_for(100ms);
    std::size_t now = bytes_written(seq);
    if (now == written) break;
    written = now;
  }
  // Still running, blocked part way through: not finished with everything buffered by the host.
  EXPECT_TRUE(std::filesystem::exists("/proc/" + std::to_string(seq) + "/io")) << "the program was never held back";
  EXPECT_GT(written, 0u);
  EXPECT_LT(written, expected.size() / 2) << "the program was never held back";
  auto backlog = manager.backlog(*run.id);
  ASSERT_TRUE(backlog);
  EXPECT_LE(backlog->output, kOutputQueueLimit + kReadBufferSize);
  EXPECT_FALSE(run.exit->wait_json(0ms));

  run.data->release();
  EXPECT_EQ(run.exit->wait_json(60s), Json(0));
  std::string got = run.data->output();
  ASSERT_EQ(got.size(), expected.size());
  EXPECT_TRUE(got == expected);
}

}  // namespace
}  // namespace orvane::pty
