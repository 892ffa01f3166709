/*
 * Converts secret text between UTF-8 and UTF-16LE, wiping the working copies that decoding makes
 * on both its success and failure paths.
 */
#include "credentials/utf16_secret.hpp"

#include <string>

#include "lib/text/encoding.hpp"

namespace orvane::credentials {

std::size_t utf16_units(std::string_view utf8) { return text::utf16_units(utf8); }

SecretBytes encode_utf16le(std::string_view utf8) {
  SecretBytes out(text::utf16_units(utf8) * 2);
  text::write_utf16le(utf8, out.data());
  return out;
}

Outcome<SecretText> decode_utf16le(std::span<const std::uint8_t> blob) {
  if (blob.size() % 2 != 0) return std::unexpected(bad_encoding());
  std::size_t units = blob.size() / 2;
  auto unit = [&](std::size_t k) { return static_cast<char16_t>(blob[2 * k] | (blob[2 * k + 1] << 8)); };
  // Every unit gives at most 3 UTF-8 bytes (a pair gives 4 for 2 units), so one buffer suffices.
  std::string buffer;
  // Reserved up front because growing would free an old block without zeroing it.
  buffer.reserve(units * 3 + 1);
  auto wipe = [&] { cleanse(buffer.data(), buffer.capacity()); };
  for (std::size_t k = 0; k < units; ++k) {
    char32_t cp = unit(k);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (k + 1 >= units || unit(k + 1) < 0xDC00 || unit(k + 1) > 0xDFFF) {
        wipe();
        return std::unexpected(bad_encoding());
      }
      // Joins the pair: D83D DD11 gives 0x10000 + 0xF400 + 0x111 = 0x1F511. The extra `++k` skips
      // the low half.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(k + 1) - 0xDC00);
      ++k;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      wipe();
      return std::unexpected(bad_encoding());
    }
    char bytes[4];
    buffer.append(bytes, text::encode_utf8(cp, bytes));
    cleanse(bytes, sizeof bytes);
  }
  SecretText decoded(buffer);
  // `decoded` holds its own copy, so the buffer can go.
  wipe();
  return decoded;
}

}  // namespace orvane::credentials
