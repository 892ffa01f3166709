// The envelope of an encrypted file: its reader, then opening both sealed parts with a fixed key
// as unlocking does after the key derivation (which is left out: the count comes from the input).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vault/vault_crypto.hpp"
#include "vault/vault_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace orvane::vault;
  std::string text = R"({"encrypted": )" + std::string(reinterpret_cast<const char*>(data), size) +
                     R"(, "encryption": "passphrase-v1", "version": 1})";
  auto file = parse_vault_file(text);
  if (!file || !file->encrypted) return 0;
  const Envelope& e = *file->encrypted;
  static const SecretBytes key = [] {
    SecretBytes k(kKeySize);
    for (std::size_t i = 0; i < kKeySize; ++i) k.data()[i] = static_cast<std::uint8_t>(i);
    return k;
  }();
  auto data_key = open(key.span(), e.wrapped_key);
  if (data_key && data_key->size() == kKeySize) (void)open(data_key->span(), e.ciphertext);
  if (auto plain = open(key.span(), e.ciphertext)) {
    auto list = parse_connections_text(std::string_view(reinterpret_cast<const char*>(plain->data()), plain->size()));
    (void)list;
  }
  // Sealing what was read and opening it again gives it back.
  auto sealed = seal(key.span(), e.ciphertext);
  auto back = open(key.span(), sealed);
  if (!back || back->size() != e.ciphertext.size() ||
      !std::equal(e.ciphertext.begin(), e.ciphertext.end(), back->data()))
    std::abort();
  return 0;
}
