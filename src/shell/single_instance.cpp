/*
 * Decides whether this process becomes the running instance or passes its request to one that
 * already listens, and serves such requests once it is primary. The claiming side connects, sends
 * its JSON, shuts down its write side and waits for the acknowledgement; if nobody listens, it
 * binds the socket itself. The primary's listener goes to HandoverListener, whose thread polls a
 * wake descriptor, the listener and the connected clients together. Both sides depend on the same
 * protocol: end of stream marks the end of a request, and kAck is the sole reply.
 */
#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <system_error>

#include "lib/bridge/json_reader.hpp"
#include "lib/files/private_folder.hpp"
#include "lib/host/environment.hpp"
#include "lib/host/folders.hpp"
#include "lib/posix/os_error.hpp"

namespace orvane::shell {

namespace {

// Sent as three bytes, without the terminating null, and compared as a whole by the claiming side.
constexpr char kAck[] = "ok\n";

// Creates the folder if needed and insists that it is ours and private (no symlink games).
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& dir) {
  auto ok = files::ensure_private_folder(dir, files::FolderAccess::OwnerOnly);
  if (ok) return {};
  // A nonzero os_error is reported in the system's words; zero means there is no system error to
  // quote, so the text names the folder instead.
  if (ok.error().os_error != 0) return std::unexpected(os_error_message(ok.error().os_error));
  return std::unexpected("the instance folder " + dir.string() + " is not private to this user");
}

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  // The terminator is copied as well, so it needs room: with the 108-byte sun_path of Linux, a
  // path of 107 bytes fits and one of 108 is refused rather than cut short.
  if (s.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r < 0 && errno == EINTR) continue;
    // Also true for a hang-up or socket error, which poll reports unasked; the recv that follows
    // then tells which it was.
    return r > 0;
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a vanished peer into
    // an error return, where SIGPIPE would by default end the process.
    ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Reads until the peer shuts down its side (or the limit or time-out is reached).
std::optional<std::string> read_until_eof(int fd, std::chrono::milliseconds timeout, size_t limit) {
  std::string out;
  char buf[4096];
  while (out.size() <= limit) {
    if (!wait_for(fd, POLLIN, timeout)) return std::nullopt;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) return out;
    out.append(buf, static_cast<size_t>(n));
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path instance_socket_path() {
  const auto& env = process_environment();
  return runtime_folder(env) / "instance.sock";
}

std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket_path,
                                                         const std::string& request,
                                                         std::chrono::milliseconds timeout) {
  // Done before connecting, so the request is not sent through a folder that failed the check.
  if (auto ok = ensure_private_folder(socket_path.parent_path()); !ok) return std::unexpected(ok.error());
  auto addr = address_of(socket_path);
  if (!addr) return std::unexpected("the instance socket path is too long: " + socket_path.string());

  for (int attempt = 0; attempt < 5; ++attempt) {
    // A new socket for each attempt, since POSIX leaves the state of a socket unspecified after a
    // failed connect.
    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!client) return std::unexpected(os_error_message(errno));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      // A running instance answered: hand over and wait for its acknowledgement.
      if (!write_all(client.get(), request) || ::shutdown(client.get(), SHUT_WR) != 0)
        return std::unexpected("the running instance did not take the request");
      // The shutdown above ends the request; without it the listener would keep waiting for more
      // and never acknowledge. The limit of 16 bytes is ample for the three of kAck.
      auto ack = read_until_eof(client.get(), timeout, 16);
      if (!ack || *ack != kAck) return std::unexpected("the running instance did not answer");
      return InstanceClaim{false, UniqueFd()};
    }
    // ECONNREFUSED means a socket file without a listener, ENOENT no file at all. Other errors
    // would not be cured by taking over, so they are returned.
    if (errno != ECONNREFUSED && errno != ENOENT) return std::unexpected(os_error_message(errno));

    // Nobody listens: remove a stale socket left by a crashed instance and take over.
    struct stat st {};
    // bind fails with EADDRINUSE on an existing path. lstat looks at the name itself, so a
    // symbolic link or an ordinary file is left in place.
    if (::lstat(socket_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socket_path.c_str());
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return std::unexpected(os_error_message(errno));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      if (::listen(listener.get(), 16) != 0) return std::unexpected(os_error_message(errno));
      return InstanceClaim{true, std::move(listener)};
    }
    if (errno != EADDRINUSE) return std::unexpected(os_error_message(errno));
    // Another process bound it between our connect and bind: try to hand over to it.
    ::usleep(20'000);
  }
  return std::unexpected("could not reach or become the running instance");
}

std::string handover_request(const std::vector<std::string>& args, const std::string& cwd) {
  // Arguments may hold bytes that are not UTF-8, on which dump would throw by default; `replace`
  // writes U+FFFD for them.
  return Json{{"args", args}, {"cwd", cwd}}.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_handover_request(std::string_view text) {
  auto doc = read_json(text);
  // Two members here plus both lookups below rule out extra keys. An empty args array is accepted,
  // as all_of holds for an empty range.
  if (!doc || !doc->is_object() || doc->size() != 2) return false;
  auto args = doc->find("args");
  auto cwd = doc->find("cwd");
  if (args == doc->end() || cwd == doc->end() || !args->is_array() || !cwd->is_string()) return false;
  return std::all_of(args->begin(), args->end(), [](const Json& a) { return a.is_string(); });
}

HandoverListener::HandoverListener(UniqueFd listener, std::function<void()> on_handover, HandoverLimits limits)
    : listener_(std::move(listener)),
      wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      on_handover_(std::move(on_handover)),
      limits_(limits) {
  ::fcntl(listener_.get(), F_SETFL, ::fcntl(listener_.get(), F_GETFL) | O_NONBLOCK);
  // Started last, because serve uses the descriptors, the callback and the limits at once.
  thread_ = std::thread([this] { serve(); });
}

// The join waits for a running on_handover to return, and the descriptors stay open until the
// thread has ended. The object must not be destroyed from within on_handover, as the thread would
// then join itself.
HandoverListener::~HandoverListener() {
  std::uint64_t one = 1;
  if (::write(wake_.get(), &one, sizeof one) != sizeof one) {
    // Cannot happen with a fresh eventfd; the thread would then only stop at the listener's end.
  }
  thread_.join();
}

namespace {

using Clock = std::chrono::steady_clock;

// One hand-over being read.
struct Client {
  UniqueFd fd;
  std::string request;
  // Set once at accept and not extended by arriving data, so a client that trickles bytes still
  // runs out of time.
  Clock::time_point deadline;
};

bool same_user(int fd) {
  // The kernel records these credentials for the connection, so the peer cannot simply claim a
  // user id in its request.
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

enum class ReadState { More, Done, Drop };

// Takes what the client has sent; Done at its end of request.
ReadState read_some(Client& client, std::size_t max_bytes) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::recv(client.fd.get(), buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0) return ReadState::Done;
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? ReadState::More : ReadState::Drop;
    }
    client.request.append(buf, static_cast<std::size_t>(n));
    // With the default limit, 8192 bytes are still accepted and 8193 drop the client.
    if (client.request.size() > max_bytes) return ReadState::Drop;
  }
}

}  // namespace

void HandoverListener::serve() {
  std::vector<Client> clients;
  std::vector<pollfd> fds;
  for (;;) {
    const auto now = Clock::now();
    // The same `now` serves the time-outs below, so the remaining clients have time left and a
    // computed time-out cannot turn negative, which poll would take as endless.
    std::erase_if(clients, [&](const Client& c) { return c.deadline <= now; });

    // While all client slots are taken, new connections wait in the listen backlog.
    fds.assign({pollfd{wake_.get(), POLLIN, 0},
                pollfd{listener_.get(), static_cast<short>(clients.size() < limits_.max_clients ? POLLIN : 0), 0}});
    // Without clients poll waits indefinitely; otherwise until the nearest deadline, so 700 ms and
    // 300 ms give 300.
    int timeout_ms = -1;
    for (const Client& c : clients) {
      fds.push_back(pollfd{c.fd.get(), POLLIN, 0});
      // Rounded up: 0.4 ms left becomes 1, where 0 would make poll return at once, over and over,
      // until the deadline passed.
      auto left = std::chrono::ceil<std::chrono::milliseconds>(c.deadline - now).count();
      timeout_ms = timeout_ms < 0 ? static_cast<int>(left) : std::min(timeout_ms, static_cast<int>(left));
    }
    if (::poll(fds.data(), fds.size(), timeout_ms) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) return;

    // Read the clients first: `fds` lines up with them only until new ones are accepted.
    std::vector<bool> finished(clients.size(), false);
    for (std::size_t i = 0; i < clients.size(); ++i) {
      if (!fds[i + 2].revents) continue;
      Client& c = clients[i];
      switch (read_some(c, limits_.max_bytes)) {
        case ReadState::More: break;
        case ReadState::Drop: finished[i] = true; break;
        case ReadState::Done:
          finished[i] = true;
          if (is_handover_request(c.request)) {
            // Runs before the acknowledgement, so its duration counts against the time the sender
            // waits for a reply.
            on_handover_();
            write_all(c.fd.get(), kAck);  // the socket may be non-blocking: the ack is tiny
          }
          break;
      }
    }
    // Goes from back to front so that an erase does not move an index still to be visited: with 0
    // and 2 finished, 2 goes first.
    for (std::size_t i = clients.size(); i-- > 0;)
      if (finished[i]) clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));

    if (fds[1].revents & POLLIN) {
      while (clients.size() < limits_.max_clients) {
        UniqueFd peer(::accept4(listener_.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        // Ends the loop when the backlog is empty, which the non-blocking listener reports as an
        // error.
        if (!peer) break;
        if (!same_user(peer.get())) continue;
        clients.push_back(Client{std::move(peer), {}, Clock::now() + limits_.timeout});
      }
    }
  }
}

}  // namespace orvane::shell
