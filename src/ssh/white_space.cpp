/*
 * Trims Unicode white space from UTF-8 text: trim_white_space steps through it with
 * next_code_point and tests each result with is_white_space. The length that next_code_point
 * reports is at least 1, even for invalid input, so the walk moves on.
 */
#include "ssh/white_space.hpp"

namespace orvane::ssh {

bool is_white_space(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

char32_t next_code_point(std::string_view text, std::size_t i, std::size_t& length) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = byte(i);
  length = 1;
  if (lead < 0x80) return lead;
  std::size_t len;
  char32_t cp;
  // The smallest value that needs this many bytes, used to reject overlong forms: C0 A0 would give
  // 0x20, which is below 0x80.
  char32_t min;
  if ((lead & 0xE0) == 0xC0) { len = 2; cp = lead & 0x1F; min = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { len = 3; cp = lead & 0x0F; min = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { len = 4; cp = lead & 0x07; min = 0x10000; }
  else return lead;
  if (i + len > text.size()) return lead;
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return lead;
    // Each continuation byte adds six bits: E2 80 83 goes from 0x2 to 0x80 to 0x2003.
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return lead;
  length = len;
  return cp;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past the last non-space character
  bool seen = false;
  for (std::size_t i = 0, n = 0; i < text.size(); i += n) {
    if (is_white_space(next_code_point(text, i, n))) continue;
    if (!seen) begin = i;
    seen = true;
    // Inner spaces stay: " a b " gives begin 1 and end 4.
    end = i + n;
  }
  return seen ? text.substr(begin, end - begin) : std::string_view();
}

}  // namespace orvane::ssh
