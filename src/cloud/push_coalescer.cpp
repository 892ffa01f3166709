/*
 * Runs a callback on a thread of its own once a deadline has passed without being pushed back.
 * Callers change the deadline and flags under one mutex and notify `changed_`, which wakes both
 * the thread and those in wait_idle().
 */
#include "cloud/push_coalescer.hpp"

namespace orvane::cloudsync {

// The thread starts here, so `thread_` has to stay the last member: run() uses all the others at
// once.
PushTimer::PushTimer(std::chrono::milliseconds delay, std::function<void()> fire)
    : deadline_(delay), fire_(std::move(fire)), thread_([this] { run(); }) {}

PushTimer::~PushTimer() { stop(); }

void PushTimer::touch() {
  std::lock_guard lock(mutex_);
  deadline_.touch(PushDeadline::Clock::now());
  changed_.notify_all();
}

bool PushTimer::take_pending() {
  std::lock_guard lock(mutex_);
  if (!deadline_.deadline()) return false;
  // Passing the deadline itself as the time makes it due now, however far off it is.
  deadline_.take_due(*deadline_.deadline());
  changed_.notify_all();
  return true;
}

void PushTimer::stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  // stop() called from `fire_` runs on the timer's own thread, which can't join itself.
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool PushTimer::idle() const {
  std::lock_guard lock(mutex_);
  return !firing_ && !deadline_.deadline();
}

void PushTimer::wait_idle() const {
  std::unique_lock lock(mutex_);
  // `stopping_` ends the wait too, because a deadline dropped by stop() would never clear.
  changed_.wait(lock, [this] { return stopping_ || (!firing_ && !deadline_.deadline()); });
}

void PushTimer::run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (auto when = deadline_.deadline()) {
      changed_.wait_until(lock, *when);
    } else {
      changed_.wait(lock);
    }
    if (stopping_) break;
    // A touch() or a spurious wake-up gets here early. With a delay of 1500 ms and touches at 0
    // and 400, the wake-up at 400 takes nothing and the next wait runs until 1900.
    if (!deadline_.take_due(PushDeadline::Clock::now())) continue;
    // Set before the lock is released, so idle() sees no gap between the spent deadline and the
    // running callback.
    firing_ = true;
    lock.unlock();
    fire_();
    lock.lock();
    firing_ = false;
    changed_.notify_all();
  }
}

}  // namespace orvane::cloudsync
