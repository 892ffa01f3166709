#pragma once
#include <string_view>

#include "credentials/credential_entry.hpp"
#include "credentials/secret_buffer.hpp"

namespace orvane::credentials {

// Conversions of secret text that leave no unzeroed copies behind: each result is sized once.
// UTF-8 to UTF-16LE (no terminator); an invalid UTF-8 sequence becomes U+FFFD.
SecretBytes encode_utf16le(std::string_view utf8);
// The number of UTF-16 code units `encode_utf16le` produces.
std::size_t utf16_units(std::string_view utf8);
// Strict UTF-16LE to UTF-8: an odd length or an unpaired surrogate is BadEncoding.
Outcome<SecretText> decode_utf16le(std::span<const std::uint8_t> blob);

}  // namespace orvane::credentials
