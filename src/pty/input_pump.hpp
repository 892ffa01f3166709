#pragma once
// The loop that carries a session's queued input into its console.
#include <memory>

#include "pty/input_queue.hpp"
#include "pty/pty_backend.hpp"

namespace orvane::pty {

// Writes queued input into the console as the program makes room for it, until the queue or the
// console is closed. When the console refuses input for good, the queue is closed, so later
// writes fail instead of piling up.
void run_writer(PtyConsole& console, InputQueue& input);

// Writes into `console` without waiting, for an InputQueue; keeps the console open while the
// queue lives.
InputQueue::Write console_writer(std::shared_ptr<PtyConsole> console);

}  // namespace orvane::pty
