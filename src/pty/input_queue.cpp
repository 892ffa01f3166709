/*
 * Moves input to the terminal by two paths under one mutex: push() writes directly while the deque
 * is empty, and flush(), called by the writer, works off what push() had to leave. The terminal's
 * write function runs with that lock held, so it must not call back into the queue.
 */
#include "pty/input_queue.hpp"

namespace orvane::pty {

std::expected<void, std::string> InputQueue::push(std::span<const std::uint8_t> bytes, std::string_view closed_text) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return std::unexpected(std::string(closed_text));
    // Comes before the room check, so waiting input cannot get the interrupt refused; with the
    // deque now empty it is offered to the terminal directly.
    if (bytes.size() == 1 && bytes[0] == kInterrupt) clear_locked();
    if (bytes.size() > limit_) return std::unexpected(std::string(kInputTooLarge));
    if (queued_bytes_ + bytes.size() > limit_) return std::unexpected(std::string(kInputNotRead));
    if (bytes.empty()) return {};

    if (chunks_.empty()) {
      // Nothing is waiting: whatever the terminal takes now needs no thread hop (a keystroke).
      auto taken = write_(bytes);
      if (!taken) return std::unexpected(taken.error());
      bytes = bytes.subspan(*taken);
      if (bytes.empty()) return {};
    }
    chunks_.emplace_back(bytes.begin(), bytes.end());
    queued_bytes_ += bytes.size();
    // Only a queue that was empty can have a writer asleep in wait_for_input().
    wake = chunks_.size() == 1;
  }
  if (wake) queued_.notify_one();
  return {};
}

bool InputQueue::wait_for_input() {
  std::unique_lock lock(mutex_);
  queued_.wait(lock, [&] { return closed_ || !chunks_.empty(); });
  return !closed_;
}

std::expected<bool, std::string> InputQueue::flush() {
  std::lock_guard lock(mutex_);
  auto left = flush_locked();
  if (!left) {
    closed_ = true;
    clear_locked();
  }
  return left;
}

std::expected<bool, std::string> InputQueue::flush_locked() {
  while (!chunks_.empty()) {
    const auto& front = chunks_.front();
    auto rest = std::span(front).subspan(front_offset_);
    auto taken = write_(rest);
    if (!taken) return std::unexpected(taken.error());
    front_offset_ += *taken;
    queued_bytes_ -= *taken;
    // A short write means a full terminal. With "def" and "gh" queued and room for 4, "def" is
    // popped, front_offset_ becomes 1 and one byte stays counted.
    if (*taken < rest.size()) return true;
    chunks_.pop_front();
    front_offset_ = 0;
  }
  return false;
}

void InputQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    clear_locked();
  }
  queued_.notify_all();
}

void InputQueue::clear_locked() {
  chunks_.clear();
  front_offset_ = 0;
  queued_bytes_ = 0;
}

std::size_t InputQueue::queued_bytes() const {
  std::lock_guard lock(mutex_);
  return queued_bytes_;
}

}  // namespace orvane::pty
