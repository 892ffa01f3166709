/*
 * Runs the writer's side of an input queue: each turn waits for input, flushes it, and waits for
 * room only when some is left.
 */
#include "pty/input_pump.hpp"

namespace orvane::pty {

void run_writer(PtyConsole& console, InputQueue& input) {
  while (input.wait_for_input()) {
    auto left = input.flush();
    if (!left) break;  // the queue closed itself
    if (*left && !console.wait_writable()) break;
  }
  // Needed after wait_writable() ended the loop, since the queue is still open then.
  input.close();
}

InputQueue::Write console_writer(std::shared_ptr<PtyConsole> console) {
  return [console = std::move(console)](std::span<const std::uint8_t> bytes) { return console->write_some(bytes); };
}

}  // namespace orvane::pty
