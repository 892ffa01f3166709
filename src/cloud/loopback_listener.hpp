#pragma once
// The short-lived HTTP listener on 127.0.0.1 that the browser comes back to after a sign-in. In one
// thread it serves a few connections at once, each in its own time, answers each once and closes
// it, and ends at the first redirect of its own attempt, at the cancel signal or at its time limit.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "cloud/redirect_request.hpp"

namespace orvane::cloudsync {

struct ListenerLimits {
  std::size_t max_request = 16384;                // bytes read of one request
  std::chrono::milliseconds read_wait{5000};      // one request, from its connection to its end
  std::chrono::milliseconds whole_wait{300'000};  // the whole wait for the browser
  std::size_t connections = 8;                    // open at once; a newer one closes the oldest
};

// A one-shot signal that wakes a waiting listener: set once, seen by poll() through a pipe (on
// Windows, a loopback socket that WSAPoll watches).
class CancelSignal {
 public:
  CancelSignal();
  ~CancelSignal();
  CancelSignal(const CancelSignal&) = delete;
  CancelSignal& operator=(const CancelSignal&) = delete;
  void signal();
  bool signalled() const;
  int fd() const { return read_end_; }

 private:
  mutable std::mutex mutex_;
  bool signalled_ = false;
  int read_end_ = -1;
  int write_end_ = -1;
};

class LoopbackListener {
 public:
  // Binds 127.0.0.1 on a port the system picks.
  static std::expected<std::unique_ptr<LoopbackListener>, std::string> open();
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  int port() const { return port_; }
  // Serves requests until a redirect with this `state` comes (its query is returned); nothing when
  // the signal fires or the whole wait passes. A redirect with another state is answered as one
  // of an earlier attempt, and the wait goes on. The socket is closed before it returns.
  std::optional<QueryMap> wait(std::string_view state, const CancelSignal& cancel, const ListenerLimits& limits);

 private:
  LoopbackListener(int fd, int port) : fd_(fd), port_(port) {}
  void close_socket();
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace orvane::cloudsync
