#pragma once
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "lib/bridge/json.hpp"

namespace orvane {

// The deepest nesting of objects and arrays any JSON we read from outside may have: the page's
// bridge messages, the instance socket and the files of the data directory. No document of ours
// comes near it; a deeper one would make copying, printing and comparing values (which recurse)
// overflow the stack.
inline constexpr std::size_t kMaxJsonDepth = 128;

// The text of the error for a document nested deeper than kMaxJsonDepth.
std::string json_too_deep_error();

// Parses one JSON document. Nesting deeper than kMaxJsonDepth is refused while parsing (the
// parser itself does not recurse, so any depth is safe to reject); other failures give the
// parser's message without its exception prefix ("parse error at line 1, column 3: ...").
// Never throws.
std::expected<Json, std::string> read_json(std::string_view text);

}  // namespace orvane
