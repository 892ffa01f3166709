#pragma once
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "lib/bridge/json.hpp"

namespace orvane::vault {

// A place in a document: object keys and array indexes from the root.
using JsonPath = std::vector<std::variant<std::string, std::size_t>>;

// Parses `text` as one JSON document. Objects for which `record(path)` is true must not repeat a
// key ("duplicate field `{name}`"); nesting deeper than kMaxJsonDepth (128) levels is refused
// ("recursion limit exceeded"). Other errors are the parser's message.
std::expected<Json, std::string> parse_strict(std::string_view text,
                                              const std::function<bool(const JsonPath&)>& record);

// Short descriptions of a value for type errors: `string "x"`, `integer 5`, `map`, ...
std::string describe(const Json& value);
std::string invalid_type(const Json& value, std::string_view expected);

}  // namespace orvane::vault
