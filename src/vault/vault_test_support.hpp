#pragma once
// Shared pieces of the vault tests: a private data folder and an in-memory key store.
#include <gtest/gtest.h>

#include <unistd.h>
#include "lib/testing/temp_dir.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "credentials/credential_store.hpp"
#include "credentials/memory_backend.hpp"
#include "credentials/vault_key_store.hpp"
#include "lib/text/encoding.hpp"
#include "vault/vault_crypto.hpp"
#include "vault/vault_file.hpp"
#include "vault/vault_state.hpp"

namespace orvane::vault::testing {

using TempFolder = orvane::testing::TempDir;

inline std::string read_text(const std::filesystem::path& p) { return orvane::testing::read_file(p); }

inline void write_text(const std::filesystem::path& p, std::string_view text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A computer: its data folder, its remembered vault key, and a disk that fails on command.
struct Computer {
  TempFolder folder;
  credentials::MemoryBackend backend;
  credentials::CredentialStore store{backend};
  credentials::CredentialVaultKeyStore keys{store};
  bool disk_full = false;

  std::filesystem::path file() const { return folder.path() / "data" / "connections.json"; }
  FileWriter writer() {
    return [this](const std::filesystem::path& path,
                  std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
      if (disk_full) return std::unexpected(std::string("No space left on device"));
      return atomic_file_writer()(path, bytes);
    };
  }
  VaultState start() {
    return VaultState(
        keys, [this] { return file(); }, writer());
  }
  // The key the keyring remembers (the keyring must answer).
  std::optional<credentials::SecretBytes> remembered() {
    auto key = keys.recall();
    EXPECT_TRUE(key) << key.error().text;
    return key ? std::move(*key) : std::nullopt;
  }
};

inline Connection connection(std::string id, std::string host, std::int64_t port = 22) {
  Connection c;
  c.id = std::move(id);
  c.host = std::move(host);
  c.port = port;
  return c;
}

// An encrypted vault file made directly with the primitives (cheap iteration counts for tests).
inline std::string encrypted_file(std::string_view passphrase, const std::vector<Connection>& list,
                                  std::uint32_t iterations, const credentials::SecretBytes& data_key) {
  auto salt = random_bytes(kSaltSize);
  auto wrapping = derive_key(passphrase, salt.span(), iterations);
  VaultFile file;
  Envelope e;
  e.iterations = iterations;
  e.salt.assign(salt.span().begin(), salt.span().end());
  e.wrapped_key = seal(wrapping.span(), data_key.span());
  e.ciphertext = seal(data_key.span(), text::bytes_of(connections_text(list)));
  file.encrypted = e;
  file.encryption = std::string(kMethodPassphrase);
  return serialize_vault_file(file);
}

}  // namespace orvane::vault::testing
