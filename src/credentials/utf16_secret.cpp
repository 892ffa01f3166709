#include "credentials/utf16_secret.hpp"

#include <string>

namespace orvane::credentials {

namespace {

// Decodes one code point at `i`, advancing it; invalid sequences give U+FFFD and advance one byte.
char32_t next_code_point(std::string_view s, std::size_t& i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char lead = b(i);
  if (lead < 0x80) {
    ++i;
    return lead;
  }
  int len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2, cp = lead & 0x1F, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3, cp = lead & 0x0F, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4, cp = lead & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (int k = 1; k < len; ++k) {
    unsigned char c = b(i + k);
    if ((c & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

}  // namespace

std::size_t utf16_units(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t i = 0; i < utf8.size();) units += next_code_point(utf8, i) >= 0x10000 ? 2 : 1;
  return units;
}

SecretBytes encode_utf16le(std::string_view utf8) {
  SecretBytes out(utf16_units(utf8) * 2);
  std::uint8_t* p = out.data();
  auto put = [&](char16_t unit) {
    *p++ = static_cast<std::uint8_t>(unit & 0xFF);
    *p++ = static_cast<std::uint8_t>(unit >> 8);
  };
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = next_code_point(utf8, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
  return out;
}

Outcome<SecretText> decode_utf16le(std::span<const std::uint8_t> blob) {
  if (blob.size() % 2 != 0) return std::unexpected(bad_encoding());
  std::size_t units = blob.size() / 2;
  auto unit = [&](std::size_t k) { return static_cast<char16_t>(blob[2 * k] | (blob[2 * k + 1] << 8)); };
  // Every unit gives at most 3 UTF-8 bytes (a pair gives 4 for 2 units), so one buffer suffices.
  std::string buffer;
  buffer.reserve(units * 3 + 1);
  auto wipe = [&] { cleanse(buffer.data(), buffer.capacity()); };
  for (std::size_t k = 0; k < units; ++k) {
    char32_t cp = unit(k);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (k + 1 >= units || unit(k + 1) < 0xDC00 || unit(k + 1) > 0xDFFF) {
        wipe();
        return std::unexpected(bad_encoding());
      }
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      wipe();
      return std::unexpected(bad_encoding());
    }
    if (cp < 0x80) {
      buffer.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      buffer.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      buffer.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      buffer.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      buffer.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      buffer.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      buffer.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      buffer.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      buffer.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      buffer.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  SecretText text(buffer);
  wipe();
  return text;
}

}  // namespace orvane::credentials
