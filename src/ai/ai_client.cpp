/*
 * Turns a provider name and an optional base URL into requests to a chat service. Listing models
 * and starting a chat share one preparation step, which reads the stored key, settles the base
 * address and builds the full URL. Listing then waits for its answer, while a chat is handed over
 * as a job that owns its URL and key. Failures come back as text in std::expected.
 */
#include "ai/ai_client.hpp"

#include <cstdlib>

#include "ai/endpoint.hpp"
#include "ai/model_request.hpp"
#include "ai/provider_address.hpp"
#include "lib/text/white_space.hpp"

namespace orvane::ai {

// The caller's URL is returned as given, not trimmed. For any provider but Quorix a blank one
// passes through as well, and endpoint_url then decides about it.
std::expected<std::string, std::string> base_url_for(std::string_view provider, std::string_view base_url) {
  if (provider != kQuorixProvider || !text::trim_white_space(base_url).empty()) return std::string(base_url);
  const char* overridden = std::getenv(kQuorixBaseUrlVariable);
  // A variable that is set but blank still replaces the built-in address, so it leads to the
  // no-address text below.
  std::string_view built_in = overridden != nullptr ? std::string_view(overridden) : kBuiltInQuorixBaseUrl;
  if (text::trim_white_space(built_in).empty()) return std::unexpected(std::string(kNoQuorixAddressText));
  return std::string(built_in);
}

std::optional<credentials::SecretText> AiClient::key(std::string_view provider) {
  auto stored = store_.lookup_text(credentials::kAiService, provider);
  // Three cases end the same way: the lookup failed, nothing is stored, or the stored text is
  // empty.
  if (!stored || !*stored || (*stored)->empty()) return std::nullopt;
  return std::move(**stored);
}

std::expected<void, std::string> AiClient::set_key(std::string_view provider, std::string_view key) {
  std::string_view trimmed = text::trim_white_space(key);
  // A key of nothing but spaces counts as empty and deletes the stored one.
  if (trimmed.empty()) {
    (void)store_.forget_secret(credentials::kAiService, provider);
    return {};
  }
  return store_.store_secret(credentials::kAiService, provider, trimmed);
}

std::expected<std::pair<credentials::SecretText, std::string>, std::string> AiClient::prepare(std::string_view provider,
                                                                                              std::string_view base_url,
                                                                                              std::string_view path) {
  // The key is looked up first, so a missing key is reported before any trouble with the address.
  auto stored = key(provider);
  if (!stored) return std::unexpected(std::string(kNoKeyText));
  auto base = base_url_for(provider, base_url);
  if (!base) return std::unexpected(base.error());
  auto url = endpoint_url(*base, path);
  // The message is built from what the caller typed, or from the resolved address when the caller
  // passed an empty string.
  if (!url) return std::unexpected(invalid_endpoint_text(base_url.empty() ? *base : base_url));
  return std::pair{std::move(*stored), std::move(*url)};
}

std::expected<std::vector<Model>, std::string> AiClient::models(std::string_view provider, std::string_view base_url) {
  auto prepared = prepare(provider, base_url, kModelsPath);
  if (!prepared) return std::unexpected(prepared.error());
  return request_models(prepared->second, prepared->first.view(), chats_.limits());
}

std::expected<void, std::string> AiClient::chat(std::uint32_t request_id, std::string_view provider,
                                                std::string_view base_url, const std::string& model,
                                                const Json& messages, bridge::ChannelPtr channel) {
  auto prepared = prepare(provider, base_url, kChatPath);
  if (!prepared) return std::unexpected(prepared.error());
  // The pair holds the key first and the URL second, while the job takes the URL first. Both are
  // moved in, so they outlast this call.
  ChatJob job{std::move(prepared->second), std::move(prepared->first), chat_request_body(model, messages)};
  return chats_.start(request_id, std::move(job), std::move(channel));
}

}  // namespace orvane::ai
