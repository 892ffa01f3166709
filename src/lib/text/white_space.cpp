/*
 * Trims text by decoding it from front to back and asking a predicate about each character;
 * is_white_space is one such predicate.
 */
#include "lib/text/white_space.hpp"

#include "lib/text/encoding.hpp"

namespace orvane::text {

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

std::string_view trim_code_points(std::string_view text, bool (*drop)(char32_t)) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last character kept
  bool seen = false;
  for (std::size_t i = 0; i < text.size();) {
    auto d = decode_utf8(text, i);
    // Testing d.valid keeps broken bytes even when the predicate picks U+FFFD.
    if (!drop(d.value) || !d.valid) {
      if (!seen) begin = i;
      seen = true;
      // Moves past any dropped characters since the last kept one, so inner ones stay.
      end = i + d.length;
    }
    i += d.length;
  }
  return seen ? text.substr(begin, end - begin) : text.substr(text.size());
}

}  // namespace orvane::text
