#pragma once
// The HTTP side of the service: cpp-httplib over plain HTTP or HTTPS, with time limits, header and
// body limits, a bounded worker pool and a one-line log per request (method, path, status; never a
// body, a header value or a token).
#include <chrono>
#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "cloud_service.hpp"

namespace httplib {
class Server;
}

namespace orvane::cloud {

struct EdgeOptions {
  std::string host = "127.0.0.1";
  int port = 8787;        // 0: any free port
  std::string cert_file;  // both set: HTTPS
  std::string key_file;
  std::chrono::seconds timeout{10};  // per read and write on a connection; also the keep-alive wait
  std::size_t threads = 16;          // requests served at once
  std::size_t backlog = 256;         // accepted connections waiting for a worker
  std::ostream* log = nullptr;       // none: no request log
};

inline constexpr std::size_t kMaxHeaderCount = 64;
inline constexpr std::size_t kMaxHeaderBytes = 16 * 1024;

class HttpEdge {
 public:
  // Throws std::runtime_error when the certificate or key cannot be loaded.
  HttpEdge(CloudService& service, EdgeOptions options);
  ~HttpEdge();
  HttpEdge(const HttpEdge&) = delete;
  HttpEdge& operator=(const HttpEdge&) = delete;

  // Binds the listening socket; returns the port, or -1 when it cannot be bound.
  int bind();
  // Serves until stop(); returns false when the listener failed.
  bool run();
  // Whether run() is serving. A stop() before that point is lost (cpp-httplib ignores it), so
  // whoever stops a server it has just started waits for this first.
  bool running() const;
  void stop();

 private:
  CloudService& service_;
  EdgeOptions options_;
  std::unique_ptr<httplib::Server> server_;
};

}  // namespace orvane::cloud
