#pragma once
// The short-lived HTTP listener on 127.0.0.1 that the browser comes back to after a sign-in. It
// serves one connection at a time, answers each once and closes it, and ends at the first request
// that completes the sign-in, at the cancel signal or at its time limit.
#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "cloud/redirect_request.hpp"

namespace orvane::cloudsync {

struct ListenerLimits {
  std::size_t max_request = 16384;                // bytes read of one request
  std::chrono::milliseconds read_wait{5000};      // a single read waits no longer
  std::chrono::milliseconds whole_wait{300'000};  // the whole wait for the browser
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
  // Serves requests until one completes the sign-in (its query is returned); nothing when the
  // signal fires or the whole wait passes. The socket is closed before it returns.
  std::optional<QueryMap> wait(const CancelSignal& cancel, const ListenerLimits& limits);

 private:
  LoopbackListener(int fd, int port) : fd_(fd), port_(port) {}
  void close_socket();
  int fd_ = -1;
  int port_ = 0;
};

}  // namespace orvane::cloudsync
