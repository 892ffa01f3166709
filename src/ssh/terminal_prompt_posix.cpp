/*
 * Prompts on the controlling terminal and reads one line byte by byte, with echo off meanwhile.
 * The saved terminal settings are put back before the closing line end is written and the
 * descriptor closed. The typed bytes pass through one fixed buffer, which is wiped once the answer
 * has been built.
 */
#include "ssh/terminal_prompt.hpp"

#include <fcntl.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

#include <array>

namespace orvane::ssh {

namespace {

constexpr std::size_t kMaxAnswer = 4096;

// Goes on after short writes and EINTR. Other failures end it silently, so a prompt that cannot be
// written does not stop the reading.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

std::optional<credentials::SecretText> ask_on_terminal(std::string_view prompt) {
  int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios saved{};
  bool quiet = ::tcgetattr(fd, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    // ECHONL goes too, because in canonical mode it would echo the line end even without ECHO.
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
    silent.c_lflag |= ICANON;
    ::tcsetattr(fd, TCSAFLUSH, &silent);
  }
  write_all(fd, prompt);

  std::array<char, kMaxAnswer> typed{};
  std::size_t length = 0;
  bool ended = false;  // a line end was read
  while (length < typed.size()) {
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n' || c == '\r') {
      ended = true;
      break;
    }
    typed[length++] = c;
  }

  if (quiet) ::tcsetattr(fd, TCSAFLUSH, &saved);
  write_all(fd, "\n");
  ::close(fd);
  std::optional<credentials::SecretText> answer;
  // Enter alone gives an empty answer; end of input with nothing typed gives none.
  if (ended || length > 0) answer.emplace(std::string_view(typed.data(), length));
  ::explicit_bzero(typed.data(), typed.size());
  return answer;
}

}  // namespace orvane::ssh
