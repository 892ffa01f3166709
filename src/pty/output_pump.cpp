#include "pty/output_pump.hpp"

#include <vector>

namespace orvane::pty {

void run_reader(PtyConsole& console, ChunkQueue& queue) {
  std::vector<std::uint8_t> buffer(kReadBufferSize);
  for (;;) {
    auto n = console.read(buffer);
    if (!n || *n == 0) break;
    queue.push(Chunk(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n)));
  }
  queue.close();
}

void run_sender(ChunkQueue& queue, bridge::Channel& channel) {
  using Clock = ChunkQueue::Clock;
  std::vector<std::uint8_t> batch;
  batch.reserve(kBatchLimit + kReadBufferSize);
  bool delivering = true;
  Clock::time_point last_send = Clock::now() - kBatchInterval;

  for (;;) {
    auto first = queue.pop();
    if (!first) return;
    if (!delivering) continue;  // the UI is gone: keep draining so the reader keeps reading

    batch.assign(first->begin(), first->end());
    const Clock::time_point deadline = last_send + kBatchInterval;
    while (batch.size() < kBatchLimit) {
      bool closed = false;
      auto next = queue.pop_until(deadline, closed);
      if (!next) break;
      batch.insert(batch.end(), next->begin(), next->end());
    }
    delivering = channel.send_bytes(batch);
    last_send = Clock::now();
  }
}

}  // namespace orvane::pty
