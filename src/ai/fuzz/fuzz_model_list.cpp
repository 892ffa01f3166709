// The /models reply and a refusal's body: any bytes give a list of models or a message, never a
// crash; a list is never empty and its result document reads back to the same ids.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ai/model_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  if (orvane::ai::service_error_text(401, body).empty()) std::abort();
  auto models = orvane::ai::read_models(body);
  if (!models) {
    if (models.error().empty()) std::abort();
    return 0;
  }
  if (models->empty()) std::abort();
  auto json = orvane::ai::models_json(*models);
  if (json.size() != models->size()) std::abort();
  for (std::size_t i = 0; i < models->size(); ++i) {
    if (json[i]["id"] != (*models)[i].id) std::abort();
    if ((*models)[i].context_length.has_value() == json[i]["contextLength"].is_null()) std::abort();
  }
  return 0;
}
