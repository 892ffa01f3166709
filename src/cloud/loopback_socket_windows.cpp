// The sign-in listener's sockets on Windows (Winsock), and its cancel signal. The
// cancel signal is a UDP socket on 127.0.0.1 connected to itself (Winsock polls only sockets, so a
// pipe can't wake WSAPoll); signal() sends it one datagram. Winsock's socket handles are kernel
// handles, which Windows keeps within 32 bits, so they fit the header's int.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "cloud/loopback_socket.hpp"

namespace orvane::cloudsync {
namespace {

// Winsock is started once for the process and left running until it ends.
bool winsock_started() {
  static const bool started = [] {
    WSADATA data{};
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

SOCKET as_socket(int handle) { return static_cast<SOCKET>(static_cast<unsigned int>(handle)); }
int as_int(SOCKET socket) { return static_cast<int>(static_cast<unsigned int>(socket)); }

bool make_nonblocking(SOCKET socket) {
  u_long nonblocking = 1;
  return ::ioctlsocket(socket, FIONBIO, &nonblocking) == 0;
}

}  // namespace

namespace loopback {

Ready wait_readable(std::span<Watched> sockets, const CancelSignal& cancel, int timeout_ms) {
  // The cancel signal last, when there is one: WSAPoll refuses an invalid socket.
  std::vector<WSAPOLLFD> fds;
  fds.reserve(sockets.size() + 1);
  for (const Watched& watched : sockets) fds.push_back({as_socket(watched.socket), POLLRDNORM, 0});
  const bool with_cancel = cancel.fd() >= 0;
  if (with_cancel) fds.push_back({as_socket(cancel.fd()), POLLRDNORM, 0});
  const int n = ::WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeout_ms);
  if (n < 0) return Ready::Failed;
  if (n == 0) return Ready::TimedOut;
  if (with_cancel && fds.back().revents != 0) return Ready::Cancelled;
  for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].readable = fds[i].revents != 0;
  return Ready::Socket;
}

int accept_connection(int listening) {
  const SOCKET connection = ::accept(as_socket(listening), nullptr, nullptr);
  if (connection == INVALID_SOCKET) return -1;
  // Winsock gives it the listening socket's mode; set here so that it never depends on that.
  if (!make_nonblocking(connection)) {
    ::closesocket(connection);
    return -1;
  }
  return as_int(connection);
}

long receive(int socket, char* buffer, std::size_t size) {
  const int n = ::recv(as_socket(socket), buffer, static_cast<int>(std::min<std::size_t>(size, 65536)), 0);
  if (n < 0) return ::WSAGetLastError() == WSAEWOULDBLOCK ? kNothingYet : -1;
  return n;
}

void send_all(int socket, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    const int piece = static_cast<int>(std::min<std::size_t>(text.size() - sent, 65536));
    const int n = ::send(as_socket(socket), text.data() + sent, piece, 0);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void shutdown_send(int socket) { ::shutdown(as_socket(socket), SD_SEND); }

void close(int socket) { ::closesocket(as_socket(socket)); }

}  // namespace loopback

namespace {

sockaddr_in loopback_any_port() {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  return address;
}

}  // namespace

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
  // Non-blocking: a connection that is gone by the time accept() runs must not stop the listener.
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket, 8) != 0 ||
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0 || !make_nonblocking(socket)) {
    ::closesocket(socket);
    return std::unexpected(failure);
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(as_int(socket), ntohs(address.sin_port)));
}

}  // namespace orvane::cloudsync
