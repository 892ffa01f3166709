#include "shell/single_instance.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "lib/host/environment.hpp"
#include "lib/host/folders.hpp"

namespace orvane::shell {

namespace {

constexpr char kAck[] = "ok\n";
constexpr size_t kMaxRequest = 64 * 1024;

std::string errno_text(int err) { return std::system_category().message(err); }

// Creates the folder if needed and insists that it is ours and private (no symlink games).
std::expected<void, std::string> ensure_private_folder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
    return std::unexpected("the instance folder " + dir.string() + " is not private to this user");
  return {};
}

std::optional<sockaddr_un> address_of(const std::filesystem::path& path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  if (s.size() >= sizeof(addr.sun_path)) return std::nullopt;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return addr;
}

bool wait_for(int fd, short events, std::chrono::milliseconds timeout) {
  pollfd p{fd, events, 0};
  for (;;) {
    int r = ::poll(&p, 1, static_cast<int>(timeout.count()));
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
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
  if (auto runtime = env.get("XDG_RUNTIME_DIR"); runtime && !runtime->empty() && (*runtime)[0] == '/')
    return std::filesystem::path(*runtime) / "orvane" / "instance.sock";
  return temp_folder(env) / ("orvane-" + std::to_string(::geteuid())) / "instance.sock";
}

std::expected<InstanceClaim, std::string> claim_instance(const std::filesystem::path& socket_path,
                                                         const std::string& request,
                                                         std::chrono::milliseconds timeout) {
  if (auto ok = ensure_private_folder(socket_path.parent_path()); !ok) return std::unexpected(ok.error());
  auto addr = address_of(socket_path);
  if (!addr) return std::unexpected("the instance socket path is too long: " + socket_path.string());

  for (int attempt = 0; attempt < 5; ++attempt) {
    UniqueFd client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!client) return std::unexpected(errno_text(errno));
    if (::connect(client.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      // A running instance answered: hand over and wait for its acknowledgement.
      if (!write_all(client.get(), request) || ::shutdown(client.get(), SHUT_WR) != 0)
        return std::unexpected("the running instance did not take the request");
      auto ack = read_until_eof(client.get(), timeout, 16);
      if (!ack || *ack != kAck) return std::unexpected("the running instance did not answer");
      return InstanceClaim{false, UniqueFd()};
    }
    if (errno != ECONNREFUSED && errno != ENOENT) return std::unexpected(errno_text(errno));

    // Nobody listens: remove a stale socket left by a crashed instance and take over.
    struct stat st {};
    if (::lstat(socket_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) ::unlink(socket_path.c_str());
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!listener) return std::unexpected(errno_text(errno));
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0) {
      if (::listen(listener.get(), 16) != 0) return std::unexpected(errno_text(errno));
      return InstanceClaim{true, std::move(listener)};
    }
    if (errno != EADDRINUSE) return std::unexpected(errno_text(errno));
    // Another process bound it between our connect and bind: try to hand over to it.
    ::usleep(20'000);
  }
  return std::unexpected("could not reach or become the running instance");
}

std::optional<std::string> accept_handover(int listener, std::chrono::milliseconds timeout) {
  UniqueFd peer(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
  if (!peer) return std::nullopt;
  // The accepted socket must block for the short exchange below.
  ::fcntl(peer.get(), F_SETFL, ::fcntl(peer.get(), F_GETFL) & ~O_NONBLOCK);
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(peer.get(), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid())
    return std::nullopt;
  auto request = read_until_eof(peer.get(), timeout, kMaxRequest);
  if (!request) return std::nullopt;
  write_all(peer.get(), kAck);
  return request;
}

}  // namespace orvane::shell
