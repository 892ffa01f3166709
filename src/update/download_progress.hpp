#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>

namespace orvane::update {

// Gathers the chunks of a download into at most one report per interval, so that a fast download
// sends the page a handful of progress messages a second instead of one per network read.
class ProgressCoalescer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kInterval{100};

  explicit ProgressCoalescer(std::chrono::milliseconds interval = kInterval) : interval_(interval) {}

  // Adds a chunk; gives the bytes to report now (everything since the last report), if it is time.
  std::optional<std::uint64_t> add(std::uint64_t chunk, Clock::time_point now) {
    pending_ += chunk;
    if (reported_once_ && now - last_ < interval_) return std::nullopt;
    reported_once_ = true;
    last_ = now;
    return take();
  }
  // What is left to report at the end, if anything.
  std::optional<std::uint64_t> flush() {
    if (pending_ == 0) return std::nullopt;
    return take();
  }

 private:
  std::uint64_t take() { return std::exchange(pending_, 0); }

  std::chrono::milliseconds interval_;
  std::uint64_t pending_ = 0;
  bool reported_once_ = false;
  Clock::time_point last_{};
};

}  // namespace orvane::update
