#pragma once
#include <nlohmann/json.hpp>

namespace orvane {
// Key order matters on the bridge and in files: objects keep insertion order.
using Json = nlohmann::ordered_json;
}  // namespace orvane
