#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace orvane::pty {

using Chunk = std::vector<std::uint8_t>;

// The unbounded queue of output chunks between a session's reader and its sender. The consumer
// is woken only when what it waits for is there (a first chunk, or enough bytes to fill a
// batch), not for every chunk, so a flood of small reads costs few wake-ups.
class ChunkQueue {
 public:
  using Clock = std::chrono::steady_clock;

  void push(Chunk chunk);
  // No more chunks will come; the consumer still gets the ones queued.
  void close();

  // Waits without limit; nullopt once the queue is closed and empty.
  std::optional<Chunk> pop();

  // Appends queued chunks to `batch` while it holds fewer than `limit` bytes, waiting until
  // `deadline` for more. Chunks already queued are taken at once, also after the deadline.
  // Returns early when the limit is reached or the queue is closed and empty.
  void fill(std::vector<std::uint8_t>& batch, std::size_t limit, Clock::time_point deadline);

  // Input was written to the console: the next batch is the likely echo and should not wait.
  void note_input() { input_count_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t input_count() const { return input_count_.load(std::memory_order_relaxed); }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Chunk> chunks_;
  std::size_t queued_bytes_ = 0;
  std::size_t wanted_bytes_ = 0;  // what the waiting consumer needs; 0 while it does not wait
  bool closed_ = false;
  std::atomic<std::uint64_t> input_count_{0};
};

}  // namespace orvane::pty
