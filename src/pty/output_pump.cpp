#include "pty/output_pump.hpp"

#include <vector>

namespace orvane::pty {

void run_reader(PtyConsole& console, ChunkQueue& queue) {
  std::vector<std::uint8_t> buffer(kReadBufferSize);
  for (;;) {
    auto n = console.read(buffer);
    if (!n || *n == 0) break;
    if (!queue.push(Chunk(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n)))) break;
  }
  queue.close();
}

void run_sender(ChunkQueue& queue, bridge::Channel& channel) {
  using Clock = ChunkQueue::Clock;
  std::vector<std::uint8_t> batch;
  batch.reserve(kBatchLimit + kReadBufferSize);
  bool delivering = true;
  std::uint64_t answered_input = queue.input_count();

  for (;;) {
    auto first = queue.pop();
    if (!first) return;
    if (!delivering) continue;  // the UI is gone: keep draining so the reader keeps reading

    // Output that follows fresh input is most likely its echo: send what is there at once.
    // Everything else is collected for kBatchInterval.
    const auto now = Clock::now();
    const std::uint64_t input = queue.input_count();
    const bool echo = input != answered_input;
    answered_input = input;

    batch.assign(first->begin(), first->end());
    queue.fill(batch, kBatchLimit, echo ? now : now + kBatchInterval);
    delivering = channel.send_bytes(batch);
  }
}

}  // namespace orvane::pty
