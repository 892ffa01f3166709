// Ending sessions: a closed tab, window or application hangs its programs up before killing them,
// and never waits on them for long.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "lib/testing/temp_dir.hpp"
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

TEST(HangUp, BashSavesItsHistory) {
  TempDir folder("orvane-pty-history");
  const auto history = folder.path() / "history";
  auto spec = make_spec("bash", {"--norc", "--noprofile", "-i"});
  spec.env = {{"HISTFILE", history.string()}, {"PS1", "prompt> "}};
  PtyManager manager;
  auto run = start(manager, spec);
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_TRUE(run.data->wait_output("prompt> ")) << run.data->output();
  ASSERT_TRUE(manager.write(*run.id, "echo remembered-$((6 * 7))\r"));
  ASSERT_TRUE(run.data->wait_output("remembered-42\r\n")) << run.data->output();
  auto prompts = [&] {
    std::string out = run.data->output();
    return out.find("prompt> ", out.find("remembered-42\r\n")) != std::string::npos;
  };
  for (int i = 0; i < 500 && !prompts(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(prompts()) << run.data->output();

  manager.kill(*run.id);
  EXPECT_EQ(run.exit->wait_json(), Json(1));
  EXPECT_EQ(read_file(history), "echo remembered-$((6 * 7))\n");
}

struct HangUpCase {
  const char* name;
  const char* script;    // prints "ready" once it waits to be ended
  const char* farewell;  // what it prints on its way out
};

class EndedSession : public ::testing::TestWithParam<HangUpCase> {};

TEST_P(EndedSession, ReportsOneAfterTheHangUp) {
  PtyManager manager;
  auto run = start_sh(manager, GetParam().script);
  ASSERT_TRUE(run.id) << run.id.error();
  ASSERT_TRUE(run.data->wait_output("ready"));
  manager.kill(*run.id);
  EXPECT_EQ(run.exit->wait_json(), Json(1));
  EXPECT_NE(run.data->output().find(GetParam().farewell), std::string::npos) << run.data->output();
}

INSTANTIATE_TEST_SUITE_P(
    Table, EndedSession,
    ::testing::Values(
        HangUpCase{"plain", "echo ready; exec sleep 30", ""},
        // Says goodbye and exits with a status of its own; the kill still reports 1.
        HangUpCase{"says_goodbye", "trap 'echo goodbye; exit 7' HUP; echo ready; while :; do sleep 1; done", "goodbye"},
        // Ignores the hang-up: killed once the grace has passed.
        HangUpCase{"ignores_hang_up", "trap '' HUP; echo ready; while :; do sleep 1; done", ""},
        // Stopped: woken so that it can act on the hang-up.
        HangUpCase{"stopped", "trap 'echo woken; exit 0' HUP; echo ready; kill -STOP $$; sleep 30", "woken"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HangUp, ABackgroundWriterDoesNotKeepTheSessionOpen) {
  PtyManager manager;
  // The background writer ignores the hang-up and keeps the terminal open and busy after its
  // shell has ended.
  auto run = start_sh(manager, "trap '' HUP; yes & echo \"pid=$!.\"; exit 3");
  ASSERT_TRUE(run.id);
  EXPECT_EQ(run.exit->wait_json(60s), Json(3));
  auto out = run.data->output();
  auto at = out.find("pid=");
  ASSERT_NE(at, std::string::npos);
  ::kill(std::stoi(out.substr(at + 4)), SIGKILL);
}

std::size_t session_threads(SessionId id) {
  const std::string prefix = "pty-" + std::to_string(id) + "-";
  std::size_t n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    if (name.starts_with(prefix)) ++n;
  }
  return n;
}

TEST(HangUp, QuittingReturnsWhileAWindowHoldsItsOutput) {
  auto manager = std::make_unique<PtyManager>();
  testing::Run run;
  run.data->hold();
  // Ignores the hang-up and floods a window that takes nothing.
  run.id = manager->spawn(make_spec("sh", {"-c", "trap '' HUP; exec yes"}), "main", run.data, run.exit);
  ASSERT_TRUE(run.id);
  while (manager->backlog(*run.id) && manager->backlog(*run.id)->output < kOutputQueueLimit)
    std::this_thread::sleep_for(10ms);

  auto quit = std::async(std::launch::async, [&] { manager.reset(); });
  ASSERT_EQ(quit.wait_for(30s), std::future_status::ready) << "quitting hung";

  // The threads let go at quit end once the window lets go of them, and report the exit.
  run.data->release();
  EXPECT_EQ(run.exit->wait_json(), Json(1));
  for (int i = 0; i < 500 && session_threads(*run.id) > 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(session_threads(*run.id), 0u);
}

}  // namespace
}  // namespace orvane::pty
