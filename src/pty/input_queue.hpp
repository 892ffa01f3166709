#pragma once
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::pty {

// Input a session may hold for a program that is not reading it yet. A paste of a few MiB fits;
// what is beyond is refused whole.
inline constexpr std::size_t kInputQueueLimit = 4 * 1024 * 1024;

inline constexpr std::string_view kInputTooLarge = "The paste is too large for the terminal; nothing was sent.";
inline constexpr std::string_view kInputNotRead = "The terminal isn't reading its input; the paste was not sent.";

// The byte a terminal sends for Ctrl+C.
inline constexpr std::uint8_t kInterrupt = 0x03;

// A session's input on its way into the terminal, in the order written. Writing never waits:
// what the terminal takes at once goes straight in, the rest waits here for the session's writer
// thread, up to `limit` bytes. A write either goes in whole or not at all.
//
// Ctrl+C (a write of the single interrupt byte) drops the input still waiting here and goes next:
// the user wants the paste stopped, and the terminal itself throws away the input it holds when
// it interrupts the program. Input the terminal has already taken stays ahead of the Ctrl+C, as
// in any terminal.
class InputQueue {
 public:
  // Offers bytes to the terminal without waiting; returns how many it took (0 when it is full).
  using Write = std::function<std::expected<std::size_t, std::string>(std::span<const std::uint8_t>)>;

  explicit InputQueue(Write write, std::size_t limit = kInputQueueLimit) : write_(std::move(write)), limit_(limit) {}

  // Takes all of `bytes` or none. Fails with kInputTooLarge past the limit, with kInputNotRead
  // when the queued input leaves no room, with the terminal's error text when it refuses input,
  // and with `closed_text` once the queue is closed.
  std::expected<void, std::string> push(std::span<const std::uint8_t> bytes, std::string_view closed_text);

  // Writer side: waits until input is queued; false once the queue is closed.
  bool wait_for_input();
  // Writer side: writes queued input until the terminal stops taking it. Returns whether input is
  // left (the terminal is full); an error closes the queue.
  std::expected<bool, std::string> flush();

  // No more input is taken; the writer stops. Queued input is dropped.
  void close();

  std::size_t queued_bytes() const;

 private:
  // Writes from the front of the queue; called with the lock held.
  std::expected<bool, std::string> flush_locked();
  void clear_locked();

  const Write write_;
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable queued_;
  std::deque<std::vector<std::uint8_t>> chunks_;
  std::size_t front_offset_ = 0;  // bytes of the front chunk already written
  std::size_t queued_bytes_ = 0;
  bool closed_ = false;
};

}  // namespace orvane::pty
