#include "cloud/loopback_listener.hpp"

#include <algorithm>

#include "cloud/loopback_socket.hpp"

namespace orvane::cloudsync {
namespace {

using Clock = std::chrono::steady_clock;
using loopback::Ready;

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left <= 0 ? 0 : static_cast<int>(left);
}

// Ends the answer, then reads what the client still sends (a bounded amount, for a bounded time)
// until it closes: closing with unread bytes would reset the connection and could lose the answer.
void close_gently(int socket, const CancelSignal& cancel, const ListenerLimits& limits) {
  loopback::shutdown_send(socket);
  char buffer[4096];
  std::size_t drained = 0;
  const int wait_ms = static_cast<int>(std::min<long long>(limits.read_wait.count(), 1000));
  while (drained < 65536 && loopback::wait_readable(socket, cancel, wait_ms) == Ready::Socket) {
    const long n = loopback::receive(socket, buffer, sizeof buffer);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  loopback::close(socket);
}

}  // namespace

LoopbackListener::~LoopbackListener() { close_socket(); }

void LoopbackListener::close_socket() {
  if (fd_ >= 0) loopback::close(fd_);
  fd_ = -1;
}

std::optional<QueryMap> LoopbackListener::wait(const CancelSignal& cancel, const ListenerLimits& limits) {
  const auto deadline = Clock::now() + limits.whole_wait;
  std::optional<QueryMap> completed;
  while (!completed && fd_ >= 0) {
    if (cancel.signalled()) break;
    const Ready ready = loopback::wait_readable(fd_, cancel, remaining_ms(deadline));
    if (ready != Ready::Socket) break;
    const int connection = loopback::accept_connection(fd_);
    if (connection < 0) continue;
    // One request: until an empty line, a full buffer, the peer's end, a failed read or a read
    // that waits too long (the whole wait and the cancel signal still count).
    std::string request;
    request.reserve(limits.max_request);
    bool stop_waiting = false;
    char buffer[4096];
    while (request.size() < limits.max_request && request.find("\r\n\r\n") == std::string::npos) {
      const int wait_ms = std::min(static_cast<int>(limits.read_wait.count()), remaining_ms(deadline));
      const Ready readable = loopback::wait_readable(connection, cancel, wait_ms);
      if (readable == Ready::Cancelled || remaining_ms(deadline) == 0) stop_waiting = true;
      if (readable != Ready::Socket) break;
      const std::size_t room = std::min(sizeof buffer, limits.max_request - request.size());
      const long n = loopback::receive(connection, buffer, room);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    if (stop_waiting) {
      loopback::close(connection);
      break;
    }
    QueryMap query = request_query(request);
    loopback::send_all(connection, listener_answer(query));
    close_gently(connection, cancel, limits);
    if (completes_sign_in(query)) completed = std::move(query);
  }
  close_socket();
  return completed;
}

}  // namespace orvane::cloudsync
