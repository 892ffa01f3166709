// Keystroke round trip: pty_write of one byte to a raw-mode echo program until the byte arrives
// on the output channel. Reports the median and the 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "pty/pty_commands.hpp"
#include "pty/pty_manager.hpp"

namespace orvane::pty {
namespace {

using Clock = std::chrono::steady_clock;

// Counts the bytes that come back and ignores what they are. The count runs over the whole
// benchmark and is never reset, so callers wait for a running total. The mutex guards it between
// the delivering and the waiting side.
class EchoSink final : public bridge::Channel {
 public:
  bool send_bytes(std::span<const std::uint8_t> bytes) override {
    std::lock_guard lock(mutex_);
    received_ += bytes.size();
    changed_.notify_all();
    return true;
  }
  bool send_json(const Json&) override { return true; }
  // Returns at once if the total was reached before the call, so an echo faster than the caller
  // isn't missed. False means the time ran out.
  bool wait_for(std::size_t total, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return received_ >= total; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t received_ = 0;
};

class Context final : public bridge::CallContext {
 public:
  explicit Context(bridge::ChannelPtr sink) : sink_(std::move(sink)) {}
  const std::string& window_label() const override { return label_; }
  // Any JSON object gives the one sink, whatever number it holds, so onData and onExit both end
  // there.
  bridge::ChannelPtr channel(const Json& value) const override { return value.is_object() ? sink_ : nullptr; }

 private:
  std::string label_ = "main";
  bridge::ChannelPtr sink_;
};

void BM_PtyKeystrokeRoundTrip(benchmark::State& state) {
  bridge::Registry registry;
  PtyManager manager;
  register_pty_commands(registry, manager);
  auto sink = std::make_shared<EchoSink>();
  Context ctx(sink);
  // Raw mode is set before R is printed, so R tells that the terminal is ready. Without -echo each
  // key would come back twice, and without raw mode cat would get nothing until a line ended.
  Json spawn{{"spec", Json::parse(R"({"command":"sh","args":["-c","stty raw -echo; printf R; exec cat"],
                                      "env":{},"cwd":null,"cols":80,"rows":24})")},
             {"onData", {{"__orvaneChannel", 0}}},
             {"onExit", {{"__orvaneChannel", 1}}}};
  auto id = registry.call("pty_spawn", spawn, ctx);
  if (!id || !sink->wait_for(1, std::chrono::seconds(10))) {
    state.SkipWithError("echo program did not start");
    return;
  }
  const Json write{{"id", *id}, {"data", "x"}};
  // Starts at 1 for the R already received; the first key therefore waits for a total of 2.
  std::size_t expected = 1;
  std::vector<double> micros;
  for (auto _ : state) {
    auto begun = Clock::now();
    registry.call("pty_write", write, ctx);
    if (!sink->wait_for(++expected, std::chrono::seconds(5))) {
      state.SkipWithError("echo lost");
      return;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - begun).count();
    micros.push_back(seconds * 1e6);
    state.SetIterationTime(seconds);
  }
  registry.call("pty_kill", Json{{"id", *id}}, ctx);
  std::sort(micros.begin(), micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
  // With 3,000 samples this is entry 2,970 of the sorted times, and the median is entry 1,500.
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
  state.counters["max_us"] = micros.back();
}

// The fixed count keeps the percentiles on the same number of samples in each run.
BENCHMARK(BM_PtyKeystrokeRoundTrip)->Iterations(3000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace orvane::pty
