#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "pty/pty_manager.hpp"
#include "pty/pty_test_support.hpp"

namespace orvane::pty {
namespace {

using namespace std::chrono_literals;

std::size_t entries(const char* folder) {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder)) ++n;
  return n;
}

std::size_t zombie_children() {
  std::size_t zombies = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(e.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me && state == "Z") ++zombies;
  }
  return zombies;
}

struct Counts {
  std::size_t fds, threads, zombies;
  bool operator==(const Counts&) const = default;
};

Counts counts() { return {entries("/proc/self/fd"), entries("/proc/self/task"), zombie_children()}; }

TEST(PtyResources, ManySessionsLeaveNothingBehind) {
  PtyManager manager;
  // Warm up once so lazily created process-wide state is not counted as a leak.
  auto warm = testing::start(manager, testing::make_spec("/bin/true"));
  ASSERT_EQ(warm.exit->wait_json(), Json(0));
  std::this_thread::sleep_for(50ms);
  const Counts before = counts();

  constexpr int kCycles = 1000;
  constexpr int kSpawners = 4;  // starting a process mostly waits for the child to exec; overlap that
  constexpr int kAtOnce = 10;   // sessions per spawner per round, each waiting out its exit grace
  std::atomic<int> failures{0};
  std::vector<std::thread> spawners;
  for (int s = 0; s < kSpawners; ++s) {
    spawners.emplace_back([&] {
      for (int done = 0; done < kCycles / kSpawners; done += kAtOnce) {
        std::vector<testing::Run> runs;
        for (int i = 0; i < kAtOnce; ++i) runs.push_back(testing::start(manager, testing::make_spec("/bin/true")));
        for (auto& run : runs)
          if (!run.id || run.exit->wait_json() != Json(0)) ++failures;
      }
    });
  }
  for (auto& t : spawners) t.join();
  ASSERT_EQ(failures.load(), 0);

  // A waiter thread may still be between its exit message and its end; give it a moment.
  Counts after = counts();
  for (int i = 0; i < 100 && after != before; ++i) {
    std::this_thread::sleep_for(20ms);
    after = counts();
  }
  EXPECT_EQ(after.fds, before.fds);
  EXPECT_EQ(after.threads, before.threads);
  EXPECT_EQ(after.zombies, before.zombies);
  EXPECT_EQ(manager.session_count(), 0u);
}

}  // namespace
}  // namespace orvane::pty
