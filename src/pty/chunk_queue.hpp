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

// Output a session holds between its reader and its sender. Past this the reader stops reading,
// so a program that writes faster than the UI shows waits in its own write(), as in any
// terminal, instead of the host's memory growing.
inline constexpr std::size_t kOutputQueueLimit = 1024 * 1024;

// The queue of output chunks between a session's reader and its sender, bounded by bytes: a push
// waits while `limit` bytes or more are queued (so it holds at most `limit` plus one chunk). The
// consumer is woken only when what it waits for is there (a first chunk, or enough bytes to fill
// a batch), not for every chunk, so a flood of small reads costs few wake-ups.
class ChunkQueue {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ChunkQueue(std::size_t limit = kOutputQueueLimit) : limit_(limit) {}

  // Waits while the queue is full. False once the queue was abandoned: the chunk is dropped and
  // the producer should stop.
  bool push(Chunk chunk);
  // No more chunks will come; the consumer still gets the ones queued.
  void close();
  // Teardown when the consumer cannot keep up: queued chunks are dropped, a waiting push returns
  // false at once, and the consumer sees a closed, empty queue.
  void abandon();

  // Waits without limit; nullopt once the queue is closed and empty.
  std::optional<Chunk> pop();

  // Appends queued chunks to `batch` while it holds fewer than `limit` bytes, waiting until
  // `deadline` for more. Chunks already queued are taken at once, also after the deadline.
  // Returns early when the limit is reached or the queue is closed and empty.
  void fill(std::vector<std::uint8_t>& batch, std::size_t limit, Clock::time_point deadline);

  // Bytes queued now.
  std::size_t queued_bytes() const;

  // Input was written to the console: the next batch is the likely echo and should not wait.
  void note_input() { input_count_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t input_count() const { return input_count_.load(std::memory_order_relaxed); }

 private:
  // Called with the lock held after chunks were taken; true when a waiting push may go on.
  bool room_freed() const { return pusher_waiting_ && queued_bytes_ < limit_; }

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;  // the consumer waits here
  std::condition_variable room_;   // the producer waits here
  std::deque<Chunk> chunks_;
  std::size_t queued_bytes_ = 0;
  std::size_t wanted_bytes_ = 0;  // what the waiting consumer needs; 0 while it does not wait
  bool pusher_waiting_ = false;
  bool closed_ = false;
  bool abandoned_ = false;
  std::atomic<std::uint64_t> input_count_{0};
};

}  // namespace orvane::pty
