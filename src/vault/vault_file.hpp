#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/bridge/json.hpp"
#include "vault/connection.hpp"

namespace orvane::vault {

inline constexpr std::string_view kMethodNone = "none";
inline constexpr std::string_view kMethodPassphrase = "passphrase-v1";

// The sealed form of the connections: base64 texts as stored, decoded bytes in memory.
struct Envelope {
  std::vector<std::uint8_t> ciphertext;
  std::uint32_t iterations = 0;
  std::vector<std::uint8_t> salt;
  std::vector<std::uint8_t> wrapped_key;
  bool operator==(const Envelope&) const = default;
};

// The document of connections.json.
struct VaultFile {
  std::optional<std::vector<Connection>> connections;
  std::optional<Envelope> encrypted;
  std::string encryption;
  std::int64_t version = 1;
};

// Reads the file's text: syntax, duplicate keys, required keys and types. Errors are the reader's
// messages ("missing field `encryption`", "duplicate field `version`", ...).
std::expected<VaultFile, std::string> parse_vault_file(std::string_view text);

// Writes the file: two-space indentation, keys connections, encrypted, encryption, version,
// no final newline.
std::string serialize_vault_file(const VaultFile& file);

// The connections text sealed inside the envelope: the indented JSON array of connections.
std::string connections_text(const std::vector<Connection>& connections);
std::expected<std::vector<Connection>, std::string> parse_connections_text(std::string_view text);

// Pretty form shared by the file and the sealed text.
std::string pretty(const Json& value);

}  // namespace orvane::vault
