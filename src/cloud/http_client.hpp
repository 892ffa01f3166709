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
  std::optional<std::chrono::milliseconds> limit;  // shorter than the client's own, e.g. at exit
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
  std::string text;  // a sentence for the user; the client's own words only where they help
};

// The sentence for a failed transfer: libcurl's code and its error text.
std::string transport_text(int curl_code, std::string_view detail);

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
