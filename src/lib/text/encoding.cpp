/*
 * Converts text between UTF-8, UTF-16LE and base64, and checks UTF-8. decode_utf8 is the one place
 * that judges a UTF-8 sequence; the loops that count, validate, repair or write UTF-16 advance by
 * the length it returns, which is at least 1, so they end. On the way to UTF-16, utf16_units sizes
 * the buffer and write_utf16le fills it, so the two must count alike. The base64 pair stands apart
 * and works on raw bytes.
 */
#include "lib/text/encoding.hpp"

namespace orvane::text {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace

DecodedCodePoint decode_utf8(std::string_view text, std::size_t i) {
  // Length 1, not the length the lead byte promised, so the bytes after it are examined again as
  // possible leads.
  constexpr DecodedCodePoint kInvalid{kReplacementCharacter, 1, false};
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char lead = b(i);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t len;
  char32_t cp;
  char32_t min;
  // The lead's high bits give the length and its low bits the top of the value; min is the
  // smallest value that needs that length. E2 82 AC starts with cp 2, then grows to 0x82 and
  // 0x20AC.
  if ((lead & 0xE0) == 0xC0) {
    len = 2;
    cp = lead & 0x1F;
    min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    len = 3;
    cp = lead & 0x0F;
    min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    len = 4;
    cp = lead & 0x07;
    min = 0x10000;
  } else
    return kInvalid;
  // Must come before the loop, which reads up to text[i + len - 1].
  if (i + len > text.size()) return kInvalid;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return kInvalid;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // The bit patterns alone would let these through: C0 AF yields 0x2F, which is below the two-byte
  // minimum 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kInvalid;
  return {cp, len, true};
}

// Neither the value nor the room in `out` is checked; four bytes are enough for any scalar value.
std::size_t encode_utf8(char32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (cp >> 18));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

void append_utf8(std::string& out, char32_t cp) {
  char buf[4];
  out.append(buf, encode_utf8(cp, buf));
}

std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    auto d = decode_utf8(utf8, i);
    // An invalid byte counts as one unit, because write_utf16le writes U+FFFD for it.
    units += d.value >= 0x10000 ? 2 : 1;
    i += d.length;
  }
  return units;
}

void write_utf16le(std::string_view utf8, std::uint8_t* out) {
  auto put = [&](char16_t unit) {
    *out++ = static_cast<std::uint8_t>(unit & 0xFF);
    *out++ = static_cast<std::uint8_t>(unit >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    auto d = decode_utf8(utf8, i);
    i += d.length;
    char32_t cp = d.value;
    if (cp >= 0x10000) {
      // This leaves 20 bits, ten for each half: 0x1F600 becomes 0xF600, which gives D83D and DE00.
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    auto d = decode_utf8(bytes, i);
    if (!d.valid) return false;
    i += d.length;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a starting size: each replaced byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size();) {
    auto d = decode_utf8(bytes, i);
    if (d.valid)
      out.append(bytes.substr(i, d.length));
    else
      append_utf8(out, kReplacementCharacter);
    i += d.length;
  }
  return out;
}

std::vector<std::uint8_t> utf8_to_utf16le(std::string_view utf8) {
  std::vector<std::uint8_t> out(utf16_units(utf8) * 2);
  write_utf16le(utf8, out.data());
  return out;
}

std::string utf16le_to_utf8_lossy(std::span<const std::uint8_t> bytes) {
  std::string out;
  size_t units = bytes.size() / 2;
  auto at = [&](size_t k) { return static_cast<char16_t>(bytes[2 * k] | (bytes[2 * k + 1] << 8)); };
  for (size_t k = 0; k < units; ++k) {
    char16_t u = at(k);
    // The bound is tested before at(k + 1) reads the next unit. A high surrogate without a low one
    // falls to the next branch, and the unit after it is then judged afresh.
    if (u >= 0xD800 && u <= 0xDBFF && k + 1 < units && at(k + 1) >= 0xDC00 && at(k + 1) <= 0xDFFF) {
      append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (at(k + 1) - 0xDC00));
      ++k;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      append_utf8(out, kReplacementCharacter);
    } else {
      append_utf8(out, u);
    }
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  // Sized once and written through a pointer: this runs on every terminal output batch.
  std::string out((bytes.size() + 2) / 3 * 4, '=');
  char* o = out.data();
  const std::uint8_t* p = bytes.data();
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3, o += 4) {
    std::uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    o[2] = kAlphabet[(v >> 6) & 63];
    o[3] = kAlphabet[v & 63];
  }
  // One byte left gives two characters and two give three; the other places keep the '=' that the
  // string was filled with.
  if (size_t rest = bytes.size() - i) {
    std::uint32_t v = p[i] << 16;
    if (rest == 2) v |= p[i + 1] << 8;
    o[0] = kAlphabet[v >> 18];
    o[1] = kAlphabet[(v >> 12) & 63];
    if (rest == 2) o[2] = kAlphabet[(v >> 6) & 63];
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t i = 0; i < text.size(); i += 4) {
    bool last = i + 4 == text.size();
    size_t pad = 0;
    // '=' is padding only in the last group, and in its third place only if the fourth is '=' too;
    // anywhere else value() returns -1 and the text is refused.
    if (last) pad = (text[i + 3] == '=') + (text[i + 3] == '=' && text[i + 2] == '=');
    std::uint32_t v = 0;
    for (size_t k = 0; k < 4; ++k) {
      // Padding adds zero bits, so v always ends with 24 bits and its first byte on top: "Yg=="
      // gives 0x620000, the single byte 0x62.
      int d = k >= 4 - pad ? 0 : value(text[i + k]);
      if (d < 0) return std::nullopt;
      v = (v << 6) | static_cast<std::uint32_t>(d);
    }
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    if (pad < 2) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    if (pad < 1) out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    // Canonical form: the bits below the last encoded byte are zero.
    if ((pad == 1 && (v & 0xFF) != 0) || (pad == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
  }
  return out;
}

}  // namespace orvane::text
