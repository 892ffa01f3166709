#pragma once
// Local vault changes upload once, a fixed delay after the last of a burst: each change pushes the
// deadline back. PushDeadline is the rule on an injected clock; PushTimer runs it on one thread of
// its own with a single pending deadline (the bound of its queue).
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace orvane::cloudsync {

class PushDeadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit PushDeadline(Clock::duration delay) : delay_(delay) {}

  // A change at `now`: the upload moves to `now` + delay.
  void touch(Clock::time_point now) { deadline_ = now + delay_; }
  // True once when the deadline has passed; the deadline is then spent.
  bool take_due(Clock::time_point now) {
    if (!deadline_ || now < *deadline_) return false;
    deadline_.reset();
    return true;
  }
  std::optional<Clock::time_point> deadline() const { return deadline_; }

 private:
  Clock::duration delay_;
  std::optional<Clock::time_point> deadline_;
};

class PushTimer {
 public:
  // `fire` runs on the timer's thread, never with the timer's lock held.
  PushTimer(std::chrono::milliseconds delay, std::function<void()> fire);
  ~PushTimer();
  PushTimer(const PushTimer&) = delete;
  PushTimer& operator=(const PushTimer&) = delete;

  void touch();
  // Takes the upload that is waiting for its deadline, if there is one: the caller runs it now.
  bool take_pending();
  // Ends the thread; an upload still waiting is dropped (take it first to keep it).
  void stop();
  // No upload is waiting or running.
  bool idle() const;
  // Waits until idle() (for tests and shutdown).
  void wait_idle() const;

 private:
  void run();
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  PushDeadline deadline_;
  std::function<void()> fire_;
  bool firing_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace orvane::cloudsync
