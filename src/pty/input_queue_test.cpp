/*
 * Checks the input queue against a fake terminal whose room and failure the tests change between
 * calls. Everything runs on one thread: push() and flush() are called in turn where a session
 * would have a separate writer, so the outcome of each step is exact. The tests compare what the
 * terminal took with what the queue still counts.
 */
#include "pty/input_queue.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace orvane::pty {
namespace {

// The span borrows the text, which is enough here because the callers pass string literals.
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// A terminal that takes at most `room` bytes until given more, or fails every write.
struct FakeTerminal {
  std::string taken;
  std::size_t room = std::numeric_limits<std::size_t>::max();
  bool broken = false;
  // The writer keeps a pointer to this terminal, so later changes to room or broken reach a queue
  // already built; the terminal must outlive its queue.
  InputQueue::Write writer() {
    return [this](std::span<const std::uint8_t> in) -> std::expected<std::size_t, std::string> {
      if (broken) return std::unexpected(std::string("Input/output error"));
      std::size_t n = std::min(room, in.size());
      taken.append(reinterpret_cast<const char*>(in.data()), n);
      // Room is used up by writes and does not come back until a test sets it again.
      room -= n;
      return n;
    };
  }
};

constexpr std::string_view kClosed = "closed";

TEST(InputQueue, AKeystrokeIntoAnIdleTerminalGoesStraightIn) {
  FakeTerminal terminal;
  InputQueue queue(terminal.writer(), 10);
  EXPECT_TRUE(queue.push(bytes("ls\r"), kClosed));
  EXPECT_EQ(terminal.taken, "ls\r");
  EXPECT_EQ(queue.queued_bytes(), 0u);
}

TEST(InputQueue, WhatTheTerminalCannotTakeWaitsInOrder) {
  FakeTerminal terminal;
  terminal.room = 3;
  InputQueue queue(terminal.writer(), 10);
  ASSERT_TRUE(queue.push(bytes("abcdef"), kClosed));
  ASSERT_TRUE(queue.push(bytes("gh"), kClosed));
  EXPECT_EQ(terminal.taken, "abc");
  // "def" is left of the first write and "gh" is queued whole behind it, although nothing tried
  // the terminal again: 3 + 2 = 5.
  EXPECT_EQ(queue.queued_bytes(), 5u);

  EXPECT_EQ(queue.flush(), true);  // still full
  terminal.room = 4;
  EXPECT_EQ(queue.flush(), true);
  // Room for 4 takes "def" and then only "g", so this flush ends in the middle of the second
  // chunk.
  EXPECT_EQ(terminal.taken, "abcdefg");
  terminal.room = 100;
  EXPECT_EQ(queue.flush(), false);
  EXPECT_EQ(terminal.taken, "abcdefgh");
  EXPECT_EQ(queue.queued_bytes(), 0u);
}

TEST(InputQueue, AWriteBeyondTheRoomLeftIsRefusedWhole) {
  FakeTerminal terminal;
  terminal.room = 0;
  InputQueue queue(terminal.writer(), 10);
  ASSERT_TRUE(queue.push(bytes("123456"), kClosed));
  // 6 bytes waiting and 5 more make 11, over the limit of 10; the 11 bytes below exceed it on
  // their own and get the other message.
  EXPECT_EQ(queue.push(bytes("abcde"), kClosed), std::unexpected(std::string(kInputNotRead)));
  EXPECT_EQ(queue.push(bytes("abcdefghijk"), kClosed), std::unexpected(std::string(kInputTooLarge)));
  ASSERT_TRUE(queue.push(bytes("wxyz"), kClosed));  // exactly fills the queue
  terminal.room = 100;
  EXPECT_EQ(queue.flush(), false);
  EXPECT_EQ(terminal.taken, "123456wxyz");
}

TEST(InputQueue, CtrlCDropsTheWaitingInputAndGoesNext) {
  FakeTerminal terminal;
  terminal.room = 2;
  InputQueue queue(terminal.writer(), 100);
  ASSERT_TRUE(queue.push(bytes("paste that is stuck"), kClosed));
  // 17 of the 19 bytes still wait. Room for exactly one byte shows who goes next: without the drop
  // it would be the "s" of the paste.
  terminal.room = 1;
  ASSERT_TRUE(queue.push(bytes("\x03"), kClosed));
  EXPECT_EQ(terminal.taken, "pa\x03");
  EXPECT_EQ(queue.queued_bytes(), 0u);
  // Ctrl+C inside other input is just a byte.
  terminal.room = 0;
  ASSERT_TRUE(queue.push(bytes("x\x03y"), kClosed));
  EXPECT_EQ(queue.queued_bytes(), 3u);
}

TEST(InputQueue, ATerminalErrorReachesTheCallerAndClosesTheQueue) {
  FakeTerminal terminal;
  terminal.broken = true;
  InputQueue queue(terminal.writer(), 100);
  // An error on the direct write in push() only reaches the caller; the queue stays open, as the
  // next push shows.
  EXPECT_EQ(queue.push(bytes("a"), kClosed), std::unexpected(std::string("Input/output error")));

  terminal.broken = false;
  terminal.room = 0;
  ASSERT_TRUE(queue.push(bytes("waiting"), kClosed));
  terminal.broken = true;
  // Tests for an error, not for the value false: an expected holding false would count as true
  // here.
  EXPECT_FALSE(queue.flush());
  EXPECT_FALSE(queue.wait_for_input());
  EXPECT_EQ(queue.push(bytes("b"), kClosed), std::unexpected(std::string(kClosed)));
}

TEST(InputQueue, ClosingDropsTheInputAndEndsTheWriter) {
  FakeTerminal terminal;
  terminal.room = 0;
  InputQueue queue(terminal.writer(), 100);
  ASSERT_TRUE(queue.push(bytes("waiting"), kClosed));
  // Returns at once because input is queued; on an empty open queue this single thread would block
  // forever.
  ASSERT_TRUE(queue.wait_for_input());
  queue.close();
  EXPECT_FALSE(queue.wait_for_input());
  EXPECT_EQ(queue.queued_bytes(), 0u);
  EXPECT_EQ(queue.push(bytes("late"), kClosed), std::unexpected(std::string(kClosed)));
}

}  // namespace
}  // namespace orvane::pty
