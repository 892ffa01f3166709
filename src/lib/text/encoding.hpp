#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::text {

constexpr char32_t kReplacementCharacter = 0xFFFD;

// One decoded UTF-8 sequence. An invalid one (a stray continuation or bad lead byte, a missing or
// bad continuation byte, an overlong form, a surrogate, a value past U+10FFFF or a cut-off end) is
// U+FFFD with length 1 and `valid` false, so a caller that skips `length` bytes resynchronises.
struct DecodedCodePoint {
  char32_t value;
  std::size_t length;
  bool valid;
};
// The sequence starting at text[i]; i must be inside `text`.
DecodedCodePoint decode_utf8(std::string_view text, std::size_t i);

// Writes the UTF-8 form of a scalar value (not a surrogate) to `out`; returns its length, 1 to 4.
std::size_t encode_utf8(char32_t cp, char* out);
void append_utf8(std::string& out, char32_t cp);

// The number of UTF-16 code units `write_utf16le` produces for `utf8`.
std::size_t utf16_units(std::string_view utf8);
// Writes UTF-16LE (no terminator) to `out`, which holds 2 * utf16_units(utf8) bytes; an invalid
// UTF-8 sequence becomes U+FFFD.
void write_utf16le(std::string_view utf8, std::uint8_t* out);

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
