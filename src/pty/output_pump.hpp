#pragma once
// The two loops that carry a session's output from its console to the UI.
#include <chrono>
#include <cstddef>

#include "lib/bridge/channel.hpp"
#include "pty/chunk_queue.hpp"
#include "pty/pty_backend.hpp"

namespace orvane::pty {

inline constexpr std::size_t kReadBufferSize = 64 * 1024;      // one console read
inline constexpr std::size_t kBatchLimit = 512 * 1024;         // a batch stops growing past this
inline constexpr std::chrono::milliseconds kBatchInterval{4};  // how long a batch collects

// Reads the console until end of output, a read error or an abandoned queue, queueing each read
// as one chunk of exactly its size; closes the queue when done. While the queue is full the
// reader waits, and so does the program writing into the terminal.
void run_reader(PtyConsole& console, ChunkQueue& queue);

// Sends queued output as binary messages until the queue is closed and empty. A batch starts
// with the next chunk and collects more, for kBatchInterval, while it holds fewer than
// kBatchLimit bytes; the first batch after input written to the console is sent at once with
// what is already queued, so echoes are not held back. A channel that is slow to take a message
// holds the sender, and so, through the bounded queue, the reader and the program. Once the
// channel refuses a message the rest of the output is taken from the queue and dropped, so the
// reader never stalls for a window that is gone.
void run_sender(ChunkQueue& queue, bridge::Channel& channel);

}  // namespace orvane::pty
