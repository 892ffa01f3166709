#include "pty/chunk_queue.hpp"

namespace orvane::pty {

void ChunkQueue::push(Chunk chunk) {
  {
    std::lock_guard lock(mutex_);
    chunks_.push_back(std::move(chunk));
  }
  ready_.notify_one();
}

void ChunkQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

std::optional<Chunk> ChunkQueue::pop() {
  std::unique_lock lock(mutex_);
  ready_.wait(lock, [&] { return !chunks_.empty() || closed_; });
  if (chunks_.empty()) return std::nullopt;
  Chunk chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

std::optional<Chunk> ChunkQueue::pop_until(Clock::time_point deadline, bool& closed) {
  std::unique_lock lock(mutex_);
  ready_.wait_until(lock, deadline, [&] { return !chunks_.empty() || closed_; });
  closed = closed_ && chunks_.empty();
  if (chunks_.empty()) return std::nullopt;
  Chunk chunk = std::move(chunks_.front());
  chunks_.pop_front();
  return chunk;
}

}  // namespace orvane::pty
