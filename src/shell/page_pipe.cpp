#include "shell/page_pipe.hpp"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

namespace orvane::shell {

namespace {

constexpr auto kReadable = static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR);
constexpr auto kWritable = static_cast<GIOCondition>(G_IO_OUT | G_IO_HUP | G_IO_ERR);

}  // namespace

bool make_page_socket_pair(UniqueFd& host_end, UniqueFd& page_end) {
  int fds[2] = {-1, -1};
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
  host_end.reset(fds[0]);
  page_end.reset(fds[1]);
  return g_unix_set_fd_nonblocking(host_end.get(), TRUE, nullptr);
}

PagePipe::PagePipe(UniqueFd socket) : socket_(std::move(socket)) {
  read_watch_ = g_unix_fd_add(socket_.get(), kReadable, on_readable, this);
}

PagePipe::~PagePipe() {
  // The page is gone with its channels; their senders learn it from here.
  fail();
}

void PagePipe::send(std::uint32_t channel, int kind, std::string payload, std::function<void(bool)> done) {
  if (failed_) {
    done(false);
    return;
  }
  const auto size = static_cast<std::uint32_t>(payload.size());
  unsent_.push_back({frame_header(channel, kind, size), std::move(payload), channel, 0, std::move(done)});
  if (!write_watch_) flush();
}

void PagePipe::flush() {
  while (!unsent_.empty()) {
    Unsent& next = unsent_.front();
    iovec parts[2];
    std::size_t count = 0;
    if (next.written < kFrameHeaderSize)
      parts[count++] = {next.header.data() + next.written, kFrameHeaderSize - next.written};
    const std::size_t payload_written = next.written > kFrameHeaderSize ? next.written - kFrameHeaderSize : 0;
    parts[count++] = {next.payload.data() + payload_written, next.payload.size() - payload_written};
    msghdr message{};
    message.msg_iov = parts;
    message.msg_iovlen = count;
    ssize_t n = ::sendmsg(socket_.get(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!write_watch_) write_watch_ = g_unix_fd_add(socket_.get(), kWritable, on_writable, this);
      return;
    }
    if (n < 0) {
      fail();
      return;
    }
    next.written += static_cast<std::size_t>(n);
    if (next.written < kFrameHeaderSize + next.payload.size()) continue;
    unanswered_[next.channel].push_back(std::move(next.done));
    unsent_.pop_front();
  }
}

void PagePipe::read_answers() {
  std::uint8_t buffer[4096];
  for (;;) {
    ssize_t n = ::recv(socket_.get(), buffer, sizeof buffer, MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      fail();
      return;
    }
    partial_answer_.insert(partial_answer_.end(), buffer, buffer + n);
    std::size_t used = 0;
    for (; partial_answer_.size() - used >= kAnswerSize; used += kAnswerSize) {
      const AnswerRead answer =
          read_answer(std::span<const std::uint8_t, kAnswerSize>(partial_answer_.data() + used, kAnswerSize));
      auto waiting = unanswered_.find(answer.channel);
      // An answer for no message written is a broken page.
      if (!answer.valid || waiting == unanswered_.end()) {
        fail();
        return;
      }
      auto done = std::move(waiting->second.front());
      waiting->second.pop_front();
      if (waiting->second.empty()) unanswered_.erase(waiting);
      done(answer.consumed);
      if (failed_) return;
    }
    partial_answer_.erase(partial_answer_.begin(), partial_answer_.begin() + static_cast<std::ptrdiff_t>(used));
  }
}

void PagePipe::fail() {
  if (write_watch_) g_source_remove(write_watch_);
  if (read_watch_) g_source_remove(read_watch_);
  write_watch_ = read_watch_ = 0;
  failed_ = true;
  socket_.reset();
  auto unanswered = std::move(unanswered_);
  auto unsent = std::move(unsent_);
  unanswered_.clear();
  unsent_.clear();
  for (auto& [channel, waiting] : unanswered)
    for (auto& done : waiting) done(false);
  for (Unsent& message : unsent) message.done(false);
}

gboolean PagePipe::on_writable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PagePipe*>(data);
  self->write_watch_ = 0;
  self->flush();
  return G_SOURCE_REMOVE;
}

gboolean PagePipe::on_readable(gint, GIOCondition, gpointer data) {
  auto* self = static_cast<PagePipe*>(data);
  self->read_answers();
  if (!self->failed_) return G_SOURCE_CONTINUE;
  self->read_watch_ = 0;
  return G_SOURCE_REMOVE;
}

}  // namespace orvane::shell
