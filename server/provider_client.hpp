#pragma once
// The service's own requests to the sign-in providers: their key sets and Apple's token endpoint.
#include <chrono>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace orvane::cloud {

struct ProviderReply {
  int status = 0;
  std::string body;
};

class ProviderClient {
 public:
  virtual ~ProviderClient() = default;
  // Errors are short texts for the log.
  virtual std::expected<ProviderReply, std::string> get(const std::string& url) = 0;
  virtual std::expected<ProviderReply, std::string> post_form(
      const std::string& url, const std::vector<std::pair<std::string, std::string>>& form) = 0;
};

// Over HTTP or HTTPS (system trust store for HTTPS), with one time limit for every request.
class HttpProviderClient final : public ProviderClient {
 public:
  explicit HttpProviderClient(std::chrono::seconds timeout) : timeout_(timeout) {}
  std::expected<ProviderReply, std::string> get(const std::string& url) override;
  std::expected<ProviderReply, std::string> post_form(
      const std::string& url, const std::vector<std::pair<std::string, std::string>>& form) override;

 private:
  std::chrono::seconds timeout_;
};

// "https://host:port/path?q" as origin ("https://host:port") and the rest ("/path?q"); nullopt-like
// error for anything that is not an absolute http(s) URL.
std::expected<std::pair<std::string, std::string>, std::string> split_url(const std::string& url);

}  // namespace orvane::cloud
