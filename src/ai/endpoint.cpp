#include "ai/endpoint.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "lib/text/white_space.hpp"

namespace orvane::ai {
namespace {

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct PartDeleter {
  void operator()(char* part) const { curl_free(part); }
};

// One part of a parsed URL; nothing when the URL has no such part.
std::optional<std::string> url_part(CURLU* url, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(url, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  std::unique_ptr<char, PartDeleter> part(raw);
  return std::string(part.get());
}

std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

bool is_this_machine(const std::string& host) {
  static constexpr std::array<std::string_view, 3> kLoopback = {"localhost", "127.0.0.1", "[::1]"};
  return std::find(kLoopback.begin(), kLoopback.end(), host) != kLoopback.end();
}

}  // namespace

std::string invalid_endpoint_text(std::string_view base_url) {
  return "The AI endpoint URL is not valid: " + std::string(base_url);
}

std::expected<std::string, std::string> endpoint_url(std::string_view base_url, std::string_view path) {
  std::string_view base = text::trim_white_space(base_url);
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  std::string text = std::string(base) + std::string(path);

  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  std::unique_ptr<CURLU, UrlDeleter> base_only(curl_url());
  if (!url || !base_only || curl_url_set(url.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK)
    return std::unexpected(invalid_endpoint_text(base_url));
  // The host must be the base's own: "https:" followed by "/models" is no URL of a service.
  std::string base_text(base);
  if (curl_url_set(base_only.get(), CURLUPART_URL, base_text.c_str(), 0) != CURLUE_OK)
    return std::unexpected(invalid_endpoint_text(base_url));
  auto scheme = url_part(url.get(), CURLUPART_SCHEME);
  auto host = url_part(url.get(), CURLUPART_HOST);
  if (host != url_part(base_only.get(), CURLUPART_HOST)) return std::unexpected(invalid_endpoint_text(base_url));
  auto normalised = url_part(url.get(), CURLUPART_URL);
  bool has_user = url_part(url.get(), CURLUPART_USER) || url_part(url.get(), CURLUPART_PASSWORD);
  if (!scheme || !host || !normalised || has_user) return std::unexpected(invalid_endpoint_text(base_url));
  std::string scheme_name = ascii_lower(*scheme);
  bool secure = scheme_name == "https";
  bool local = scheme_name == "http" && is_this_machine(ascii_lower(*host));
  if (!secure && !local) return std::unexpected(invalid_endpoint_text(base_url));
  return *normalised;
}

}  // namespace orvane::ai
