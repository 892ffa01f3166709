#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::ai {

// Gathers answer text so the window gets at most one token event per delay: text appended to an
// empty buffer sets a deadline `delay` later, and the text is due once that deadline has passed.
// Time is passed in, so the logic runs on any clock.
class TokenCoalescer {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::milliseconds kDefaultDelay{40};

  explicit TokenCoalescer(Clock::duration delay = kDefaultDelay) : delay_(delay) {}

  void append(std::string_view text, Clock::time_point now);
  // When the pending text falls due; nothing while none is pending.
  std::optional<Clock::time_point> deadline() const { return deadline_; }
  // The pending text once its deadline has passed at `now` (the buffer then starts empty).
  std::optional<std::string> take_due(Clock::time_point now);
  // All pending text, due or not, before the answer ends.
  std::optional<std::string> take_all();

 private:
  Clock::duration delay_;
  std::string pending_;
  std::optional<Clock::time_point> deadline_;
};

}  // namespace orvane::ai
