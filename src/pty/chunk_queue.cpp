/*
 * Passes byte chunks from a producer thread to a consumer thread under one mutex. push counts
 * bytes in and wakes the consumer once the wanted amount is queued; pop and fill count bytes out
 * and wake a push that is blocked on the limit. close lets the remaining chunks drain, while
 * abandon drops them and releases both sides.
 */
#include "pty/chunk_queue.hpp"

namespace orvane::pty {

bool ChunkQueue::push(Chunk chunk) {
  bool wake;
  {
    std::unique_lock lock(mutex_);
    if (queued_bytes_ >= limit_ && !abandoned_) {
      pusher_waiting_ = true;
      room_.wait(lock, [&] { return queued_bytes_ < limit_ || abandoned_; });
      pusher_waiting_ = false;
    }
    if (abandoned_) return false;
    queued_bytes_ += chunk.size();
    chunks_.push_back(std::move(chunk));
    wake = wanted_bytes_ != 0 && queued_bytes_ >= wanted_bytes_;
  }
  if (wake) ready_.notify_one();
  return true;
}

void ChunkQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

void ChunkQueue::abandon() {
  // The chunks are swapped out here so that they are freed after the lock is released.
  std::deque<Chunk> dropped;
  {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    closed_ = true;
    dropped.swap(chunks_);
    queued_bytes_ = 0;
  }
  ready_.notify_all();
  room_.notify_all();
}

std::optional<Chunk> ChunkQueue::pop() {
  std::optional<Chunk> chunk;
  bool wake;
  {
    std::unique_lock lock(mutex_);
    wanted_bytes_ = 1;
    ready_.wait(lock, [&] { return !chunks_.empty() || closed_; });
    wanted_bytes_ = 0;
    if (chunks_.empty()) return std::nullopt;
    chunk = std::move(chunks_.front());
    chunks_.pop_front();
    queued_bytes_ -= chunk->size();
    wake = room_freed();
  }
  if (wake) room_.notify_one();
  return chunk;
}

void ChunkQueue::fill(std::vector<std::uint8_t>& batch, std::size_t limit, Clock::time_point deadline) {
  std::vector<Chunk> taken;
  std::size_t size = batch.size();
  {
    std::unique_lock lock(mutex_);
    for (;;) {
      while (size < limit && !chunks_.empty()) {
        // A chunk is never split, so the batch can pass the limit: with a limit of 100 and 90
        // bytes held, a 50-byte chunk gives 140.
        size += chunks_.front().size();
        queued_bytes_ -= chunks_.front().size();
        taken.push_back(std::move(chunks_.front()));
        chunks_.pop_front();
      }
      if (room_freed()) room_.notify_one();
      if (size >= limit || closed_ || Clock::now() >= deadline) break;
      // The queue is empty here and size is below limit, so the need is at least 1 and cannot be
      // mistaken for the 0 of a consumer that does not wait.
      wanted_bytes_ = limit - size;
      ready_.wait_until(lock, deadline, [&] { return closed_ || queued_bytes_ >= wanted_bytes_; });
      wanted_bytes_ = 0;
    }
  }
  // Copy outside the lock so the reader is never held up by it.
  for (const auto& chunk : taken) batch.insert(batch.end(), chunk.begin(), chunk.end());
}

std::size_t ChunkQueue::queued_bytes() const {
  std::lock_guard lock(mutex_);
  return queued_bytes_;
}

}  // namespace orvane::pty
