// The sign-in listener's sockets on POSIX, and its cancel signal: a pipe that poll() watches.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "cloud/loopback_socket.hpp"

namespace orvane::cloudsync {
namespace loopback {

// Nothing here reads the cancel pipe, so once its byte is written every later wait gives Cancelled
// at once. A failed poll() other than an interrupted one ends the wait.
Ready wait_readable(std::span<Watched> sockets, const CancelSignal& cancel, int timeout_ms) {
  // The cancel signal last; poll() passes over a descriptor of -1.
  std::vector<pollfd> fds;
  fds.reserve(sockets.size() + 1);
  for (const Watched& watched : sockets) fds.push_back({watched.socket, POLLIN, 0});
  fds.push_back({cancel.fd(), POLLIN, 0});
  for (;;) {
    const int n = ::poll(fds.data(), fds.size(), timeout_ms);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Ready::Failed;
    if (n == 0) return Ready::TimedOut;
    // Cancel is looked at first and wins when a socket is ready too; the `readable` flags then
    // keep their old values. A cancel descriptor of -1 gets revents 0, so it can't end the wait.
    if (fds.back().revents != 0) return Ready::Cancelled;
    // poll() reports POLLHUP and POLLERR without being asked, so a closed or failed connection
    // counts as readable as well.
    for (std::size_t i = 0; i < sockets.size(); ++i) sockets[i].readable = fds[i].revents != 0;
    return Ready::Socket;
  }
}

int accept_connection(int listening) {
  for (;;) {
    // On Linux an accepted socket doesn't take over the listening one's flags, so both are asked
    // for here.
    const int connection = ::accept4(listening, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0 && errno == EINTR) continue;
    return connection;
  }
}

long receive(int socket, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::recv(socket, buffer, size, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return kNothingYet;
    return n < 0 ? -1 : n;
  }
}

void send_all(int socket, const std::string& text) {
  std::size_t sent = 0;
  while (sent < text.size()) {
    // send() may take only part of the text, so each round goes on from `sent`. Without
    // MSG_NOSIGNAL a peer that has closed would raise SIGPIPE, which by default ends the process.
    const ssize_t n = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

void shutdown_send(int socket) { ::shutdown(socket, SHUT_WR); }

// The leading :: picks the system call; without it the function would call itself.
void close(int socket) { ::close(socket); }

}  // namespace loopback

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
  // One byte is enough, since it stays in the pipe; repeated calls write nothing more.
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
  // Non-blocking: a connection that is gone by the time accept() runs must not stop the listener.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return std::unexpected(failure);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname() below reads back which one it was.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    return std::unexpected(failure);
  }
  return std::unique_ptr<LoopbackListener>(new LoopbackListener(fd, ntohs(address.sin_port)));
}

}  // namespace orvane::cloudsync
