#pragma once
// The one HTTP client of the cloud sync and the sign-in: libcurl, a time limit for each whole
// request, a cap on the body it keeps, no redirects, no proxy for loopback. Blocking: call it on
// a worker thread, never on the UI thread.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cloudsync {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::string> headers;   // "Name: value"
  std::optional<std::string> bearer;  // only ever placed in the Authorization header
  std::optional<std::string> body;
};

struct HttpAnswer {
  long status = 0;
  std::vector<std::string> header_lines;  // as received, the status line included
  std::string body;
};

// A request that got no whole answer.
struct TransportFailure {
  enum class Kind { TimedOut, CouldNotConnect, Other };
  Kind kind = Kind::Other;
  std::string text;  // the client's own text
};

class HttpClient {
 public:
  HttpClient(std::string user_agent, std::chrono::milliseconds limit, std::size_t max_body);

  std::expected<HttpAnswer, TransportFailure> send(const HttpRequest& request) const;

  // Makes requests under way and later ones fail at once (the program is ending).
  void abort_all() { aborting_ = true; }

 private:
  std::string user_agent_;
  std::chrono::milliseconds limit_;
  std::size_t max_body_;
  std::atomic<bool> aborting_{false};
};

// "Orvane/<version> (Linux)".
std::string cloud_user_agent();

}  // namespace orvane::cloudsync
