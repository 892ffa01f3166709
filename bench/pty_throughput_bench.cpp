// Output throughput: a child writes 256 MB to its terminal. Each iteration measures the raw rate
// (reading the console directly) and the host pipeline (reader, queue, sender, channel) with the
// same child, and reports both and their ratio.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "lib/host/folders.hpp"
#include "pty/pty_backend.hpp"
#include "pty/pty_manager.hpp"

namespace orvane::pty {
namespace {

using Clock = std::chrono::steady_clock;
// 268,435,456 bytes. They are all zeros, so the terminal's newline translation adds nothing and
// the number read must equal the number written.
constexpr std::size_t kTotal = 256u * 1024 * 1024;

LaunchPlan writer_plan() {
  LaunchPlan plan;
  plan.command = "head";
  plan.args = {"-c", std::to_string(kTotal), "/dev/zero"};
  plan.env = base_environment();
  plan.cwd = "/";
  return plan;
}

// The clock starts before the terminal is opened and the child started, as the pipeline's clock
// starts before spawn, so both figures include start-up.
double raw_seconds() {
  auto begun = Clock::now();
  auto opened = open_pty({80, 24});
  if (!opened) throw std::runtime_error(opened.error());
  auto started = (*opened)->start(writer_plan());
  if (!started) throw std::runtime_error(started.error());
  std::vector<std::uint8_t> buffer(64 * 1024);
  std::size_t total = 0;
  for (;;) {
    auto n = started->console->read(buffer);
    // An error and an empty read both end the loop; the check of the total below decides whether
    // the output was complete.
    if (!n || *n == 0) break;
    total += *n;
  }
  // Taken before waiting for the process, so its exit doesn't count.
  auto seconds = std::chrono::duration<double>(Clock::now() - begun).count();
  started->process->wait();
  if (total != kTotal) throw std::runtime_error("raw read lost bytes");
  return seconds;
}

// Counts bytes and notes when the last one arrived.
class CountingChannel final : public bridge::Channel {
 public:
  bool send_bytes(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    bytes_ += bytes.size();
    ++messages_;
    if (bytes_ >= kTotal) {
      // The time is noted on the delivering side, so the delay until the waiting thread wakes up
      // isn't measured.
      full_at_ = Clock::now();
      changed_.notify_all();
    }
    return true;
  }
  // Any JSON message is taken as the exit notice. It also wakes wait_full, so a child that ends
  // early leads to an error there instead of an endless wait.
  bool send_json(const Json&) override {
    std::lock_guard lock(mutex_);
    exited_ = true;
    changed_.notify_all();
    return true;
  }
  Clock::time_point wait_full() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return bytes_ >= kTotal || exited_; });
    // Reached with too few bytes only when the exit notice came first.
    if (bytes_ < kTotal) throw std::runtime_error("pipeline lost bytes");
    return full_at_;
  }
  void wait_exit() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return exited_; });
  }
  std::size_t messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t bytes_ = 0, messages_ = 0;
  bool exited_ = false;
  Clock::time_point full_at_;
};

void BM_PtyOutputPipeline(benchmark::State& state) {
  PtyManager manager;
  double raw_total = 0, pipeline_total = 0, messages = 0;
  for (auto _ : state) {
    // Raw and pipeline runs take turns, so a slow spell of the machine is less likely to fall on
    // just one of them.
    raw_total += raw_seconds();

    auto sink = std::make_shared<CountingChannel>();
    PtySpec spec;
    spec.command = "head";
    spec.args = {"-c", std::to_string(kTotal), "/dev/zero"};
    spec.cols = 80;
    spec.rows = 24;
    auto begun = Clock::now();
    // The same sink serves as both channels: bytes are counted and the exit notice sets its flag.
    auto id = manager.spawn(spec, "bench", sink, sink);
    if (!id) {
      state.SkipWithError(id.error().c_str());
      return;
    }
    double seconds = std::chrono::duration<double>(sink->wait_full() - begun).count();
    // Keeps this child from running on into the next raw measurement; the time was already taken.
    sink->wait_exit();
    pipeline_total += seconds;
    messages += static_cast<double>(sink->messages());
    state.SetIterationTime(seconds);
  }
  const double n = static_cast<double>(state.iterations());
  // Millions of bytes, not MiB: about 268.4 for each run.
  const double mb = static_cast<double>(kTotal) / 1e6;
  state.counters["raw_MBps"] = mb * n / raw_total;
  state.counters["pipeline_MBps"] = mb * n / pipeline_total;
  // Times are divided the other way round to give the ratio of the rates. Raw 1.0 s against
  // pipeline 1.25 s gives 0.8, so the pipeline reaches 80% of the raw rate.
  state.counters["ratio"] = raw_total / pipeline_total;
  state.counters["messages"] = messages / n;
  state.SetBytesProcessed(static_cast<std::int64_t>(kTotal) * state.iterations());
}

BENCHMARK(BM_PtyOutputPipeline)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orvane::pty
