#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane::pty {

using Chunk = std::vector<std::uint8_t>;

// The unbounded queue of output chunks between a session's reader and its sender.
class ChunkQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void push(Chunk chunk);
  // No more chunks will come; the consumer still gets the ones queued.
  void close();

  // Waits without limit; nullopt once the queue is closed and empty.
  std::optional<Chunk> pop();
  // Takes a queued chunk at once, or waits until `deadline` for one; nullopt when none came in
  // time or the queue is closed and empty (`closed` tells which).
  std::optional<Chunk> pop_until(Clock::time_point deadline, bool& closed);

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Chunk> chunks_;
  bool closed_ = false;
};

}  // namespace orvane::pty
