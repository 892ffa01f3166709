/*
 * Tests the two output loops without threads or a real console. The reader gets scripted reads and
 * its chunks are popped afterwards; the sender gets a queue filled and closed beforehand, so it
 * runs to the end by itself, and a recording channel shows which messages it made. Since nothing
 * is consumed while a queue is being filled, each queue needs room for all its chunks.
 */
#include "pty/output_pump.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <limits>

#include "pty/recording_channel.hpp"

namespace orvane::pty {
namespace {

// Hands out scripted reads, then end of output or an error.
class ScriptedConsole final : public PtyConsole {
 public:
  ScriptedConsole(std::deque<std::string> reads, bool end_with_error)
      : reads_(std::move(reads)), end_with_error_(end_with_error) {}
  std::expected<std::size_t, std::string> read(std::span<std::uint8_t> buffer) override {
    if (reads_.empty()) {
      if (end_with_error_) return std::unexpected(std::string("Input/output error"));
      return 0;
    }
    std::string next = std::move(reads_.front());
    reads_.pop_front();
    // The copy has no bounds check: a scripted read may be at most kReadBufferSize long, the size
    // of the buffer run_reader() passes.
    std::copy(next.begin(), next.end(), buffer.begin());
    return next.size();
  }
  std::expected<std::size_t, std::string> write_some(std::span<const std::uint8_t> bytes) override {
    return bytes.size();
  }
  bool wait_writable() override { return true; }
  std::expected<void, std::string> resize(PtySize) override { return {}; }
  void close() override {}

 private:
  std::deque<std::string> reads_;
  bool end_with_error_;
};

// The parameter says whether the script ends with a read error instead of end of output; the
// expected chunks are the same.
class Reader : public ::testing::TestWithParam<bool> {};

TEST_P(Reader, QueuesEachReadAsOneChunkThenCloses) {
  ScriptedConsole console({"a", std::string(kReadBufferSize, 'b'), "cc"}, GetParam());
  ChunkQueue queue;
  run_reader(console, queue);
  std::vector<std::size_t> sizes;
  while (auto chunk = queue.pop()) sizes.push_back(chunk->size());
  // The middle read fills the buffer exactly and must neither be split nor be joined with its
  // neighbours.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1, kReadBufferSize, 2}));
}

INSTANTIATE_TEST_SUITE_P(EndOfOutputOrError, Reader, ::testing::Bool());

// Room for everything a test queues before its sender starts.
constexpr std::size_t kRoomForAll = std::numeric_limits<std::size_t>::max();

std::vector<std::uint8_t> fill_queue(ChunkQueue& queue, std::size_t chunks) {
  std::vector<std::uint8_t> all;
  for (std::size_t i = 0; i < chunks; ++i) {
    Chunk chunk(kReadBufferSize);
    // Each chunk starts its pattern 7 further on, modulo 251, so no two of the 100 chunks are
    // alike and a swap would show in the comparison.
    for (std::size_t j = 0; j < chunk.size(); ++j) chunk[j] = static_cast<std::uint8_t>((i * 7 + j) % 251);
    all.insert(all.end(), chunk.begin(), chunk.end());
    queue.push(std::move(chunk));
  }
  queue.close();
  return all;
}

TEST(Sender, BatchesQueuedOutputUpToTheLimitInOrder) {
  ChunkQueue queue(kRoomForAll);
  auto all = fill_queue(queue, 100);
  RecordingChannel channel;
  run_sender(queue, channel);

  auto messages = channel.messages();
  // 100 chunks make 12 full batches of 8 and a last one of 4.
  ASSERT_EQ(messages.size(), 13u);  // 8 chunks of 64 KiB reach the 512 KiB limit
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& bytes = std::get<std::vector<std::uint8_t>>(messages[i]);
    // A batch below the limit may still take one whole chunk, so it can pass the limit by less
    // than a chunk.
    EXPECT_LT(bytes.size(), kBatchLimit + kReadBufferSize);
    if (i + 1 < messages.size()) {
      EXPECT_GE(bytes.size(), kBatchLimit);
    }
  }
  EXPECT_EQ(channel.output(), std::string(all.begin(), all.end()));
}

TEST(Sender, KeepsDrainingAfterTheChannelIsGone) {
  ChunkQueue queue(kRoomForAll);
  fill_queue(queue, 40);
  RecordingChannel channel;
  channel.set_gone();
  run_sender(queue, channel);  // returns only once the queue is drained and closed
  // The 40 chunks would make 5 batches, but the first refusal stops the sending.
  EXPECT_EQ(channel.attempts(), 1u);
  EXPECT_FALSE(queue.pop());
}

}  // namespace
}  // namespace orvane::pty
