#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

bool is_valid_utf8(std::string_view bytes);

// Decodes UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// UTF-8 text to UTF-16LE bytes (no terminator). Invalid input is replaced with U+FFFD first.
std::vector<std::uint8_t> utf8_to_utf16le(std::string_view utf8);

// UTF-16LE bytes to UTF-8; an odd trailing byte is ignored and unpaired surrogates become U+FFFD.
std::string utf16le_to_utf8_lossy(std::span<const std::uint8_t> bytes);

// Standard base64 with padding.
std::string base64_encode(std::span<const std::uint8_t> bytes);
// Strict decoding: standard alphabet, padded, canonical (unused bits zero); nullopt otherwise.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

inline std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace orvane::text
