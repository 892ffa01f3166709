#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/limits.hpp"
#include "ai/model_list.hpp"
#include "ai/running_chats.hpp"
#include "credentials/credential_store.hpp"
#include "credentials/secret_buffer.hpp"
#include "lib/bridge/channel.hpp"

namespace orvane::ai {

inline constexpr std::string_view kQuorixProvider = "quorix";
// Overrides the built-in Quorix address (for tests against a local service).
inline constexpr const char* kQuorixBaseUrlVariable = "ORVANE_QUORIX_BASE_URL";
inline constexpr std::string_view kNoKeyText = "Add an API key in AI Settings to start.";
inline constexpr std::string_view kNoQuorixAddressText =
    "This build has no address for the Quorix service. In AI Settings, choose the OpenAI-compatible "
    "provider and enter your service's endpoint URL.";

// The base URL a request goes to: the caller's, or for Quorix with none given the built-in one.
std::expected<std::string, std::string> base_url_for(std::string_view provider, std::string_view base_url);

// The assistant's side of the host: the API keys (one per provider, in the credential store
// under "Orvane AI") and the requests to the chat service. Every call may wait for the keyring
// or the network; none belongs on the UI thread except cancel().
class AiClient {
 public:
  explicit AiClient(credentials::CredentialStore& store, AiLimits limits = {}) : store_(store), chats_(limits) {}

  // The stored key; nothing when none is stored, it is empty, or the keyring cannot be read.
  std::optional<credentials::SecretText> key(std::string_view provider);
  bool has_key(std::string_view provider) { return key(provider).has_value(); }
  // Stores the trimmed key; an empty one deletes the stored key (a failed delete is ignored).
  std::expected<void, std::string> set_key(std::string_view provider, std::string_view key);

  std::expected<std::vector<Model>, std::string> models(std::string_view provider, std::string_view base_url);
  // Starts streaming the answer to `messages` (objects with string `role` and `content`) to
  // `channel`; returns once it has started. Later failures arrive as error events.
  std::expected<void, std::string> chat(std::uint32_t request_id, std::string_view provider, std::string_view base_url,
                                        const std::string& model, const Json& messages, bridge::ChannelPtr channel);
  void cancel(std::uint32_t request_id) { chats_.cancel(request_id); }

 private:
  // The key and the URL of one request, or the text that stops it.
  std::expected<std::pair<credentials::SecretText, std::string>, std::string> prepare(std::string_view provider,
                                                                                      std::string_view base_url,
                                                                                      std::string_view path);

  credentials::CredentialStore& store_;
  RunningChats chats_;
};

}  // namespace orvane::ai
