#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge/json.hpp"

namespace orvane::ai {

// A model the service offers for chat.
struct Model {
  std::string id;
  std::optional<std::uint64_t> context_length;  // only a whole, non-negative `context_length`
  bool operator==(const Model&) const = default;
};

inline constexpr std::string_view kNoChatModelsText = "This API key has no chat models. Check its permissions.";

// The chat models of a `/models` reply body, in the service's order. An element counts when it
// is an object with a string `id` and, if it has a string `workload`, that is "chat", else, if
// it has a string `endpoint`, that ends with "/chat/completions". Fails with the JSON reader's
// text for a body that is not JSON, and with kNoChatModelsText when no model is left.
std::expected<std::vector<Model>, std::string> read_models(std::string_view body);

// The `ai_models` result: objects with `id` and `contextLength` (a number or null).
Json models_json(const std::vector<Model>& models);

// What to tell the user when the service answers a request with a status outside 200-299: the
// string `error.message` of a JSON body when it is not empty, else "The AI service returned
// HTTP <status>.".
std::string service_error_text(long status, std::string_view body);

}  // namespace orvane::ai
