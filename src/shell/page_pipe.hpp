#pragma once
#include <glib.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "lib/posix/unique_fd.hpp"
#include "shell/page_frame.hpp"

namespace orvane::shell {

// The socket to the page extension in the web process, one per page, carrying the messages of the
// channels that began on it (shell/page_frame.hpp). Messages are queued and written without
// blocking, on the UI thread. A message's `done(true)` runs once the page's receiver has consumed
// it, `done(false)` once the page no longer knows its channel, has closed its end, or the pipe is
// dropped; so a channel's sender is held back exactly as by the web view's own replies, and
// nothing queues here but what the senders let through.
class PagePipe {
 public:
  explicit PagePipe(UniqueFd socket);
  ~PagePipe();
  PagePipe(const PagePipe&) = delete;
  PagePipe& operator=(const PagePipe&) = delete;

  void send(std::uint32_t channel, int kind, std::string payload, std::function<void(bool)> done);

 private:
  struct Unsent {
    FrameHeader header;
    std::string payload;
    std::uint32_t channel;
    std::size_t written = 0;  // of header and payload
    std::function<void(bool)> done;
  };
  void flush();
  void read_answers();
  void fail();
  static gboolean on_writable(gint fd, GIOCondition condition, gpointer self);
  static gboolean on_readable(gint fd, GIOCondition condition, gpointer self);

  UniqueFd socket_;
  std::deque<Unsent> unsent_;
  // Per channel, the completions of messages written and not yet answered, oldest first.
  std::unordered_map<std::uint32_t, std::deque<std::function<void(bool)>>> unanswered_;
  std::vector<std::uint8_t> partial_answer_;
  guint write_watch_ = 0;
  guint read_watch_ = 0;
  bool failed_ = false;
};

// A connected pair: the first end stays with the host (non-blocking), the second goes to the page.
bool make_page_socket_pair(UniqueFd& host_end, UniqueFd& page_end);

}  // namespace orvane::shell
