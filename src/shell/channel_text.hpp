#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace orvane::shell {

// Terminal output is almost always UTF-8 text, which reaches page script far cheaper as a
// string than as base64. Returns how many leading bytes form complete, valid UTF-8 without NUL
// when everything after them is the start of one incomplete character (at most 3 bytes, to be
// completed by the next batch); nullopt when the bytes are not such text.
std::optional<std::size_t> utf8_text_prefix(std::span<const std::uint8_t> bytes);

}  // namespace orvane::shell
