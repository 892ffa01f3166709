#pragma once
#include <expected>
#include <string>
#include <string_view>

namespace orvane::ai {

// The paths of the two requests, appended to the service's base URL.
inline constexpr std::string_view kModelsPath = "/models";
inline constexpr std::string_view kChatPath = "/chat/completions";

// The text of a refused endpoint: the prefix and the base URL exactly as the caller gave it.
std::string invalid_endpoint_text(std::string_view base_url);

// The URL of one request: the base URL trimmed, without trailing slashes, followed by `path`,
// parsed as a URL. Accepted are HTTPS to any host, and HTTP to this machine only (localhost,
// 127.0.0.1, [::1]); other schemes, and URLs that carry a user name or password, are refused.
// The result is the parser's normalised URL; the error is invalid_endpoint_text(base_url).
std::expected<std::string, std::string> endpoint_url(std::string_view base_url, std::string_view path);

}  // namespace orvane::ai
