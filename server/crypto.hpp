#pragma once
// The few primitives the service needs, all from OpenSSL: base64url, SHA-256 and random tokens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::cloud {

// RFC 4648 URL-safe alphabet without padding.
std::string base64url_encode(std::string_view bytes);
// Strict: URL-safe alphabet only, no padding, no white space; nullopt otherwise.
std::optional<std::string> base64url_decode(std::string_view text);

// The raw 32-byte digest.
std::string sha256(std::string_view bytes);
std::string to_hex(std::string_view bytes);

// 32 bytes from OpenSSL's generator as base64url (43 characters). Throws when the generator fails.
std::string random_token();

}  // namespace orvane::cloud
