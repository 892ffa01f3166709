/*
 * Reads the service's replies about models and writes the list back out as JSON for the caller.
 * read_models parses a body, passes each element through the helpers above it and keeps the
 * survivors in order; models_json turns that vector into the result document. service_error_text
 * handles the other branch, a refused request, and gives a text whatever the body holds.
 */
#include "ai/model_list.hpp"

#include "lib/bridge/json_reader.hpp"

namespace orvane::ai {
namespace {

constexpr std::string_view kChatSuffix = "/chat/completions";

// A string member, or nothing when it is absent or not a string.
const Json* string_member(const Json& object, std::string_view key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return nullptr;
  return &*found;
}

// A string workload decides alone: "embedding" is refused even when the endpoint ends with the
// chat suffix. With neither member present the element is accepted, so a service that describes
// nothing still lists its models.
bool offers_chat(const Json& element) {
  if (const Json* workload = string_member(element, "workload"))
    return workload->get_ref<const std::string&>() == "chat";
  if (const Json* endpoint = string_member(element, "endpoint"))
    return endpoint->get_ref<const std::string&>().ends_with(kChatSuffix);
  return true;
}

std::optional<std::uint64_t> context_length(const Json& element) {
  auto found = element.find("context_length");
  if (found == element.end()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<std::uint64_t>();
  // A whole number can also be stored as signed, so 8192 counts in either form. A negative number,
  // a fraction or 8192.0 gives no length, but the model stays listed.
  if (found->is_number_integer() && found->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(found->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<Model>, std::string> read_models(std::string_view body) {
  auto json = read_json(body);
  if (!json) return std::unexpected(json.error());
  std::vector<Model> models;
  const Json* data = nullptr;
  if (json->is_object()) {
    auto found = json->find("data");
    if (found != json->end() && found->is_array()) data = &*found;
  }
  if (data != nullptr) {
    for (const Json& element : *data) {
      if (!element.is_object() || !offers_chat(element)) continue;
      const Json* id = string_member(element, "id");
      if (id == nullptr) continue;
      models.push_back(Model{id->get<std::string>(), context_length(element)});
    }
  }
  // A body without a "data" array ends here too, since data stayed null and nothing was added.
  if (models.empty()) return std::unexpected(std::string(kNoChatModelsText));
  return models;
}

Json models_json(const std::vector<Model>& models) {
  Json out = Json::array();
  for (const Model& model : models) {
    Json length = model.context_length ? Json(*model.context_length) : Json(nullptr);
    out.push_back(Json{{"id", model.id}, {"contextLength", std::move(length)}});
  }
  return out;
}

std::string service_error_text(long status, std::string_view body) {
  if (auto json = read_json(body); json && json->is_object()) {
    auto error = json->find("error");
    if (error != json->end() && error->is_object()) {
      const Json* message = string_member(*error, "message");
      if (message != nullptr && !message->get_ref<const std::string&>().empty()) return message->get<std::string>();
    }
  }
  return "The AI service returned HTTP " + std::to_string(status) + ".";
}

}  // namespace orvane::ai
