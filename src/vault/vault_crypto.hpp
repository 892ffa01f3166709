#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "credentials/secret_buffer.hpp"

namespace orvane::vault {

using credentials::SecretBytes;

inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kNonceSize = 12;
inline constexpr std::size_t kTagSize = 16;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::uint32_t kIterations = 1000000;

// Bytes from the system's secure generator.
SecretBytes random_bytes(std::size_t n);

// PBKDF2-HMAC-SHA-256 of the passphrase's UTF-8 bytes, 32 bytes out; 0 iterations count as 1.
SecretBytes derive_key(std::string_view passphrase, std::span<const std::uint8_t> salt, std::uint32_t iterations);

// AES-256-GCM with a fresh random 12-byte nonce and no associated data: nonce | ciphertext | tag.
std::vector<std::uint8_t> seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext);
// The plaintext, or nothing when `sealed` is shorter than 28 bytes or its tag does not verify.
std::optional<SecretBytes> open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed);

}  // namespace orvane::vault
