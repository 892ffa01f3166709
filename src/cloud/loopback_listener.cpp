#include "cloud/loopback_listener.hpp"

#include <algorithm>
#include <climits>
#include <vector>

#include "cloud/loopback_socket.hpp"

namespace orvane::cloudsync {
namespace {

using Clock = std::chrono::steady_clock;
using loopback::Ready;

// Bytes read and dropped after an answer, at most.
constexpr std::size_t kDrainBytes = 65536;

// One client: first its request is read, then, once it is answered, what the client still sends
// is read and dropped until it closes (closing with unread bytes would reset the connection and
// could lose the answer). Each stage ends at its own time, `until`.
struct Connection {
  int socket = -1;
  bool answered = false;
  std::string request;
  std::size_t drained = 0;
  Clock::time_point until;
};

int remaining_ms(Clock::time_point now, Clock::time_point deadline) {
  if (deadline <= now) return 0;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
  return static_cast<int>(std::min<long long>(left, INT_MAX));
}

void close_connection(Connection& connection) {
  loopback::close(connection.socket);
  connection.socket = -1;
}

}  // namespace

LoopbackListener::~LoopbackListener() { close_socket(); }

void LoopbackListener::close_socket() {
  if (fd_ >= 0) loopback::close(fd_);
  fd_ = -1;
}

std::optional<QueryMap> LoopbackListener::wait(std::string_view state, const CancelSignal& cancel,
                                               const ListenerLimits& limits) {
  const auto deadline = Clock::now() + limits.whole_wait;
  const auto drain_wait = std::min<Clock::duration>(limits.read_wait, std::chrono::seconds(1));
  const std::size_t most = std::max<std::size_t>(limits.connections, 1);
  std::vector<Connection> open;  // oldest first
  std::vector<loopback::Watched> watched;
  std::optional<QueryMap> completed;

  const auto answer = [&](Connection& connection, Clock::time_point now) {
    QueryMap query = request_query(connection.request);
    const bool redirect = completes_sign_in(query);
    const bool ours = redirect && carries_state(query, state);
    loopback::send_all(connection.socket, redirect && !ours ? earlier_attempt_answer() : listener_answer(query));
    loopback::shutdown_send(connection.socket);
    connection.answered = true;
    connection.request = std::string();
    connection.until = now + drain_wait;
    if (ours && !completed) completed = std::move(query);
  };
  // A request ends at an empty line, a full buffer, the peer's end, a failed read or its time.
  const auto serve = [&](Connection& connection, Clock::time_point now) {
    char buffer[4096];
    if (connection.answered) {
      const long n = loopback::receive(connection.socket, buffer, sizeof buffer);
      if (n == loopback::kNothingYet) return;
      if (n > 0) connection.drained += static_cast<std::size_t>(n);
      if (n <= 0 || connection.drained >= kDrainBytes) close_connection(connection);
      return;
    }
    const std::size_t before = connection.request.size();
    const long n = loopback::receive(connection.socket, buffer, std::min(sizeof buffer, limits.max_request - before));
    if (n == loopback::kNothingYet) return;
    if (n > 0) connection.request.append(buffer, static_cast<std::size_t>(n));
    if (n <= 0 || connection.request.size() >= limits.max_request ||
        connection.request.find("\r\n\r\n", before < 3 ? 0 : before - 3) != std::string::npos)
      answer(connection, now);
  };
  // Once the sign-in is completed nobody else is let in or read; the answered drain to their end.
  const auto settle = [&] {
    if (completed) {
      close_socket();
      for (Connection& connection : open)
        if (!connection.answered && connection.socket >= 0) close_connection(connection);
    }
    std::erase_if(open, [](const Connection& connection) { return connection.socket < 0; });
  };

  while (fd_ >= 0 || !open.empty()) {
    if (cancel.signalled()) break;
    Clock::time_point now = Clock::now();
    if (now >= deadline) break;
    for (Connection& connection : open) {
      if (now < connection.until) continue;
      if (connection.answered) {
        close_connection(connection);
      } else {
        answer(connection, now);
      }
    }
    settle();
    if (fd_ < 0 && open.empty()) break;

    watched.clear();
    if (fd_ >= 0) watched.push_back({fd_});
    Clock::time_point wake = deadline;
    for (const Connection& connection : open) {
      watched.push_back({connection.socket});
      wake = std::min(wake, connection.until);
    }
    const Ready ready = loopback::wait_readable(watched, cancel, remaining_ms(now, wake));
    if (ready == Ready::Cancelled || ready == Ready::Failed) break;
    if (ready != Ready::Socket) continue;
    now = Clock::now();
    const std::size_t first = fd_ >= 0 ? 1 : 0;
    for (std::size_t i = 0; i < open.size(); ++i)
      if (watched[first + i].readable) serve(open[i], now);
    settle();
    // One new connection a turn, after the open ones are read: the browser's request is read
    // before a crowd of newer connections could push it out.
    if (first == 1 && fd_ >= 0 && watched[0].readable) {
      const int socket = loopback::accept_connection(fd_);
      if (socket < 0) continue;
      if (open.size() >= most) {
        close_connection(open.front());
        open.erase(open.begin());
      }
      open.push_back(Connection{socket, false, std::string(), 0, now + limits.read_wait});
    }
  }
  for (Connection& connection : open)
    if (connection.socket >= 0) close_connection(connection);
  close_socket();
  return completed;
}

}  // namespace orvane::cloudsync
