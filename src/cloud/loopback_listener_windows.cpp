// The sign-in listener on Windows: the same rules as loopback_listener.cpp over Winsock. The
// cancel signal is a UDP socket on 127.0.0.1 connected to itself (Winsock polls only sockets, so a
// pipe can't wake WSAPoll); signal() sends it one datagram. Winsock's socket handles are kernel
// handles, which Windows keeps within 32 bits, so they fit the header's int.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>

#include "cloud/loopback_listener.hpp"

namespace orvane::cloudsync {
namespace {

using Clock = std::chrono::steady_clock;

// Winsock is started once for the process and left running until it ends.
bool winsock_started() {
  // The initialiser runs once even when threads race here, and a failed start is remembered, not
  // retried.
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

// Going through unsigned int keeps a handle above 0x7fffffff from being sign-extended to 64 bits.
// On 64-bit Windows INVALID_SOCKET doesn't survive the trip to int and back, so compare against it
// before converting.
SOCKET as_socket(int handle) { return static_cast<SOCKET>(static_cast<unsigned int>(handle)); }
int as_int(SOCKET socket) { return static_cast<int>(static_cast<unsigned int>(socket)); }

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  // Never negative: WSAPoll would take that as a wait without end.
  return left <= 0 ? 0 : static_cast<int>(left);
}

enum class Ready { Fd, Cancelled, TimedOut };
// An error or hang-up on the socket also gives Fd, and the call that follows then meets it.
// Cancelled wins when both sockets are ready, and a failed poll counts as TimedOut. Without a
// cancel socket just the first entry is polled.
Ready wait_readable(SOCKET socket, const CancelSignal& cancel, int timeout_ms) {
  WSAPOLLFD fds[2] = {{socket, POLLRDNORM, 0}, {as_socket(cancel.fd()), POLLRDNORM, 0}};
  const ULONG count = cancel.fd() >= 0 ? 2 : 1;
  const int n = ::WSAPoll(fds, count, timeout_ms);
  if (n <= 0) return Ready::TimedOut;
  if (count == 2 && fds[1].revents != 0) return Ready::Cancelled;
  return Ready::Fd;
}

// send may take part of a piece, so the loop advances by what was taken. If each piece is taken
// whole, 100000 bytes go out as 65536 and 34464. A failed send drops the rest without telling the
// caller.
void write_all(SOCKET socket, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const int piece = static_cast<int>(std::min<std::size_t>(text.size() - sent, 65536));
    const int n = ::send(socket, text.data() + sent, piece, 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// As on POSIX: end the answer, then drain what the client still sends before closing, so that a
// reset does not lose the answer.
void close_gently(SOCKET socket, const CancelSignal& cancel, const ListenerLimits& limits) {
  ::shutdown(socket, SD_SEND);
  char buffer[4096];
  std::size_t drained = 0;
  // The default read_wait of 5000 is cut to 1000 ms for each wait here. The byte limit is tested
  // before a read, so up to 65535 + 4096 = 69631 bytes can be drained.
  const int wait_ms = static_cast<int>(std::min<long long>(limits.read_wait.count(), 1000));
  while (drained < 65536 && wait_readable(socket, cancel, wait_ms) == Ready::Fd) {
    const int n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    drained += static_cast<std::size_t>(n);
  }
  ::closesocket(socket);
}

sockaddr_in loopback_any_port() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  return address;
}

}  // namespace

// The order matters: getsockname replaces port 0 with the port the system picked, and connect uses
// it to aim the socket at itself. Once connected, it takes no datagrams from other addresses. On
// failure both ends stay -1, and the signal is just a flag that wait() reads between connections.
CancelSignal::CancelSignal() {
  if (!winsock_started()) return;
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return;
  sockaddr_in address = loopback_any_port();
  int length = sizeof address;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(socket);
    return;
  }
  read_end_ = as_int(socket);
  write_end_ = read_end_;
}

CancelSignal::~CancelSignal() {
  if (read_end_ >= 0) ::closesocket(as_socket(read_end_));
}

void CancelSignal::signal() {
  std::lock_guard lock(mutex_);
  if (signalled_) return;
  signalled_ = true;
  const char byte = 1;
  // Nothing reads this datagram, so the socket stays readable and later polls report Cancelled
  // too.
  if (write_end_ >= 0) ::send(as_socket(write_end_), &byte, 1, 0);
}

bool CancelSignal::signalled() const {
  std::lock_guard lock(mutex_);
  return signalled_;
}

std::expected<std::unique_ptr<LoopbackListener>, std::string> LoopbackListener::open() {
  const std::string failure = "Couldn't open a local port for sign-in.";
  if (!winsock_started()) return std::unexpected(failure);
  const SOCKET socket = ::WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (socket == INVALID_SOCKET) return std::unexpected(failure);
  // Another program may not take over the port while the browser is on its way.
  BOOL exclusive = TRUE;
  ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
  sockaddr_in address = loopback_any_port();
  int length = sizeof address;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 8) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(socket);
    return std::unexpected(failure);
  }
  // The constructor is private, so std::make_unique couldn't call it.
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(as_int(socket), ntohs(address.sin_port)));
}

LoopbackListener::~LoopbackListener() { close_socket(); }

void LoopbackListener::close_socket() {
  if (fd_ >= 0) ::closesocket(as_socket(fd_));
  // Lets the destructor run after wait() has closed the socket without closing the handle twice.
  fd_ = -1;
}

std::optional<QueryMap> LoopbackListener::wait(const CancelSignal& cancel, const ListenerLimits& limits) {
  const auto deadline = Clock::now() + limits.whole_wait;
  std::optional<QueryMap> completed;
  while (!completed && fd_ >= 0) {
    if (cancel.signalled()) break;
    const Ready ready = wait_readable(as_socket(fd_), cancel, remaining_ms(deadline));
    if (ready != Ready::Fd) break;
    const SOCKET connection = ::accept(as_socket(fd_), nullptr, nullptr);
    if (connection == INVALID_SOCKET) continue;
    std::string request;
    request.reserve(limits.max_request);
    bool stop_waiting = false;
    char buffer[4096];
    // Searches the whole request each time, so an empty line split across two reads is still
    // found.
    while (request.size() < limits.max_request && request.find("\r\n\r\n") == std::string::npos) {
      // With 1200 ms of the whole wait left, a read_wait of 5000 shrinks to 1200.
      const int wait_ms = std::min(static_cast<int>(limits.read_wait.count()), remaining_ms(deadline));
      const Ready readable = wait_readable(connection, cancel, wait_ms);
      // A cancel or a passed deadline drops the connection unanswered. A read_wait that runs out
      // alone just leaves this loop, and what was read so far is still answered.
      if (readable == Ready::Cancelled || remaining_ms(deadline) == 0) stop_waiting = true;
      if (readable != Ready::Fd) break;
      // With max_request 16384 and 14000 bytes held, this reads at most 2384.
      const std::size_t room = std::min(sizeof buffer, limits.max_request - request.size());
      const int n = ::recv(connection, buffer, static_cast<int>(room), 0);
      if (n <= 0) break;
      request.append(buffer, static_cast<std::size_t>(n));
    }
    if (stop_waiting) {
      ::closesocket(connection);
      break;
    }
    QueryMap query = request_query(request);
    write_all(connection, listener_answer(query));
    close_gently(connection, cancel, limits);
    // The query is moved from only after its answer has been built and sent; setting completed
    // ends the outer loop.
    if (completes_sign_in(query)) completed = std::move(query);
  }
  close_socket();
  return completed;
}

}  // namespace orvane::cloudsync
