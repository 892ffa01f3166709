#include "cloud/loopback_listener.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace orvane::cloudsync {
namespace {

using Clock = std::chrono::steady_clock;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Waits for `fd` to be readable, the cancel signal or the time; true when `fd` is readable.
enum class Ready { Fd, Cancelled, TimedOut };
Ready wait_readable(int fd, const CancelSignal& cancel, int timeout_ms) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {cancel.fd(), POLLIN, 0}};
  for (;;) {
    const int n = ::poll(fds, 2, timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Ready::TimedOut;
    if (fds[1].revents != 0) return Ready::Cancelled;
    return Ready::Fd;
  }
}

void write_all(int fd, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Ends the answer, then reads what the client still sends (a bounded amount, for a bounded time)
// until it closes: closing with unread bytes would reset the connection and could lose the answer.
void close_gently(int fd, const CancelSignal& cancel, const ListenerLimits& limits) {
  ::shutdown(fd, SHUT_WR);
  char buffer[4096];
  std::size_t drained = 0;
  const int wait_ms = static_cast<int>(std::min<long long>(limits.read_wait.count(), 1000));
  while (drained < 65536 && wait_readable(fd, cancel, wait_ms) == Ready::Fd) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

CancelSignal::CancelSignal() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    read_end_ = ends[0];
    write_end_ = ends[1];
  }
}

CancelSignal::~CancelSignal() {
  if (read_end_ >= 0) ::close(read_end_);
  if (write_end_ >= 0) ::close(write_end_);
}

void CancelSignal::signal() {
  std::lock_guard lock(mutex_);
  if (signalled_) return;
  signalled_ = true;
  const char byte = 1;
  if (write_end_ >= 0) [[maybe_unused]]
    auto written = ::write(write_end_, &byte, 1);
}

bool CancelSignal::signalled() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

std::expected<std::unique_ptr<LoopbackListener>, std::string> LoopbackListener::open() {
  const std::string failure = "Couldn't open a local port for sign-in.";
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(failure);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return std::unexpected(failure);
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(fd, ntohs(address.sin_port)));
}

LoopbackListener::~LoopbackListener() { close_socket(); }

void LoopbackListener::close_socket() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<QueryMap> LoopbackListener::wait(const CancelSignal& cancel, const ListenerLimits& limits) {
  const auto deadline = Clock::now() + limits.whole_wait;
  std::optional<QueryMap> completed;
  while (!completed && fd_ >= 0) {
    if (cancel.signalled()) break;
    const Ready ready = wait_readable(fd_, cancel, remaining_ms(deadline));
    if (ready != Ready::Fd) break;
    const int connection = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    // One request: until an empty line, a full buffer, the peer's end, a failed read or a read
    // that waits too long (the whole wait and the cancel signal still count).
    std::string request;
    request.reserve(limits.max_request);
    bool stop_waiting = false;
    char buffer[4096];
    while (request.size() < limits.max_request && request.find("\r\n\r\n") == std::string::npos) {
      const int wait_ms = std::min(static_cast<int>(limits.read_wait.count()), remaining_ms(deadline));
      const Ready readable = wait_readable(connection, cancel, wait_ms);
      if (readable == Ready::Cancelled || remaining_ms(deadline) == 0) stop_waiting = true;
      if (readable != Ready::Fd) break;
      const std::size_t room = std::min(sizeof buffer, limits.max_request - request.size());
      const ssize_t n = ::recv(connection, buffer, room, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    if (stop_waiting) {
      ::close(connection);
      break;
    }
    QueryMap query = request_query(request);
    write_all(connection, listener_answer(query));
    close_gently(connection, cancel, limits);
    if (completes_sign_in(query)) completed = std::move(query);
  }
  close_socket();
  return completed;
}

}  // namespace orvane::cloudsync
