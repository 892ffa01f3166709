#pragma once
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "ai/limits.hpp"
#include "ai/model_list.hpp"

namespace orvane::ai {

// GET <url> (the endpoint's "/models" URL) with the key, within the limits' time, and reads the
// chat models of the reply. Fails with the client's text, the service's error text, the JSON
// reader's text or the no-chat-models text. Blocks the calling thread until done.
std::expected<std::vector<Model>, std::string> request_models(const std::string& url, std::string_view key,
                                                              const AiLimits& limits);

// The error of a model list larger than `limit` bytes.
std::string models_too_large_text(std::size_t limit);

}  // namespace orvane::ai
