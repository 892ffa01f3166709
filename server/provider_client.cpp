/*
 * Makes one blocking HTTP request per call: split_url cuts the address into origin and path, a
 * fresh client is built for that origin, and to_reply turns the outcome into a status and body or
 * an error text. No connection is kept between calls.
 */
#include "provider_client.hpp"

#include <httplib.h>

#include "request_rules.hpp"

namespace orvane::cloud {
namespace {

constexpr std::size_t kMaxProviderReply = 1024 * 1024;

httplib::Client make_client(const std::string& origin, std::chrono::seconds timeout) {
  httplib::Client client(origin);
  // The limit applies to connecting, reading and writing separately, not to their sum.
  client.set_connection_timeout(timeout);
  client.set_read_timeout(timeout);
  client.set_write_timeout(timeout);
  // A redirect isn't followed; its 3xx status goes back to the caller like any other answer.
  client.set_follow_location(false);
  if (origin.starts_with("https://")) client.enable_server_certificate_verification(true);
  return client;
}

std::expected<ProviderReply, std::string> to_reply(const httplib::Result& result) {
  if (!result) return std::unexpected("request failed: " + httplib::to_string(result.error()));
  if (result->body.size() > kMaxProviderReply) return std::unexpected(std::string("answer too large"));
  // Any status counts as a reply, even 404 or 500, so callers must look at it themselves.
  return ProviderReply{result->status, result->body};
}

}  // namespace

std::expected<std::pair<std::string, std::string>, std::string> split_url(const std::string& url) {
  const std::size_t scheme_end = url.starts_with("https://") ? 8 : url.starts_with("http://") ? 7 : 0;
  if (scheme_end == 0) return std::unexpected("not an http(s) URL: " + url);
  const auto path_start = url.find('/', scheme_end);
  if (path_start == scheme_end) return std::unexpected("no host in " + url);
  // An address without a path asks for the root.
  if (path_start == std::string::npos) return std::pair{url, std::string("/")};
  return std::pair{url.substr(0, path_start), url.substr(path_start)};
}

std::expected<ProviderReply, std::string> HttpProviderClient::get(const std::string& url) {
  const auto parts = split_url(url);
  if (!parts) return std::unexpected(parts.error());
  auto client = make_client(parts->first, timeout_);
  return to_reply(client.Get(parts->second));
}

std::expected<ProviderReply, std::string> HttpProviderClient::post_form(
    const std::string& url, const std::vector<std::pair<std::string, std::string>>& form) {
  const auto parts = split_url(url);
  if (!parts) return std::unexpected(parts.error());
  auto client = make_client(parts->first, timeout_);
  return to_reply(client.Post(parts->second, form_encode(form), "application/x-www-form-urlencoded"));
}

}  // namespace orvane::cloud
