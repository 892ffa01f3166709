/*
 * Wraps OpenSSL for the vault: random bytes, a key derived from a passphrase, and authenticated
 * encryption whose output carries its own nonce and tag. What `seal` returns can be handed to
 * `open` unchanged, with the same key. `open` answers nullopt when the data or key does not fit,
 * while failures of the library's setup, of the random generator or of a size limit are thrown as
 * exceptions.
 */
#include "vault/vault_crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>

namespace orvane::vault {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

// The deleter frees the context on each way out, including the throws in `seal` and the early
// returns in `open`.
CipherContext new_context() {
  CipherContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw std::runtime_error("Couldn't prepare the cipher.");
  return ctx;
}

// OpenSSL takes lengths as int. Without this check a larger size could turn negative or be cut
// short in the cast.
int length_of(std::size_t n) {
  if (n > static_cast<std::size_t>(INT32_MAX)) throw std::runtime_error("The data is too large to encrypt.");
  return static_cast<int>(n);
}

}  // namespace

SecretBytes random_bytes(std::size_t n) {
  SecretBytes out(n);
  // For n = 0 the generator is not called and the result is an empty buffer.
  if (n != 0 && RAND_bytes(out.data(), length_of(n)) != 1)
    throw std::runtime_error("The system's random generator failed.");
  return out;
}

SecretBytes derive_key(std::string_view passphrase, std::span<const std::uint8_t> salt, std::uint32_t iterations) {
  SecretBytes key(kKeySize);
  unsigned rounds = iterations == 0 ? 1u : iterations;
  if (rounds > static_cast<unsigned>(INT32_MAX)) rounds = INT32_MAX;  // OpenSSL takes an int
  if (PKCS5_PBKDF2_HMAC(passphrase.data(), length_of(passphrase.size()), salt.data(), length_of(salt.size()),
                        static_cast<int>(rounds), EVP_sha256(), static_cast<int>(kKeySize), key.data()) != 1)
    throw std::runtime_error("Couldn't derive the key.");
  return key;
}

// The output is sized once and filled in place: nonce at 0, ciphertext at 12, tag at the end. A
// 5-byte plaintext gives 12 + 5 + 16 = 33 bytes.
std::vector<std::uint8_t> seal(std::span<const std::uint8_t> key, std::span<const std::uint8_t> plaintext) {
  if (key.size() != kKeySize) throw std::invalid_argument("seal needs a 32-byte key");
  std::vector<std::uint8_t> out(kNonceSize + plaintext.size() + kTagSize);
  if (RAND_bytes(out.data(), static_cast<int>(kNonceSize)) != 1)
    throw std::runtime_error("The system's random generator failed.");
  auto ctx = new_context();
  int n = 0;
  // The order matters: choose the cipher, set the nonce length, and only then pass key and nonce.
  // The tag can be read only after the final step. GCM adds no padding, so the ciphertext is as
  // long as the plaintext and the tag's place is known beforehand.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), out.data()) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out.data() + kNonceSize, &n, plaintext.data(), length_of(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out.data() + kNonceSize + n, &n) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize),
                          out.data() + kNonceSize + plaintext.size()) != 1)
    throw std::runtime_error("Couldn't encrypt the vault.");
  return out;
}

std::optional<SecretBytes> open(std::span<const std::uint8_t> key, std::span<const std::uint8_t> sealed) {
  if (key.size() != kKeySize || sealed.size() < kNonceSize + kTagSize) return std::nullopt;
  // Cannot wrap around, because the check above guarantees at least 28 bytes. With 33 bytes n is
  // 5; with exactly 28 it is 0, an empty plaintext.
  std::size_t n = sealed.size() - kNonceSize - kTagSize;
  SecretBytes plain(n);
  auto ctx = new_context();
  int len = 0;
  // The tag is compared in constant time inside OpenSSL's GCM finalisation.
  std::uint8_t tag[kTagSize];
  // A copy is needed because the ctrl call takes a non-const pointer, while `sealed` is read-only.
  std::copy(sealed.end() - kTagSize, sealed.end(), tag);
  std::uint8_t scratch[kTagSize];
  // DecryptUpdate fills `plain` before anything is verified; only DecryptFinal compares the tag.
  // So the tag must be set before that last step, and `plain` must not leave the function unless
  // the whole chain succeeded.
  bool ok =
      EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
      EVP_DecryptInit_ex(ctx.get(), nullptr, nullptr, key.data(), sealed.data()) == 1 &&
      (n == 0 || EVP_DecryptUpdate(ctx.get(), plain.data(), &len, sealed.data() + kNonceSize, length_of(n)) == 1) &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
      EVP_DecryptFinal_ex(ctx.get(), scratch, &len) == 1;  // GCM writes nothing here
  if (!ok) return std::nullopt;                            // `plain` is zeroed as it goes
  return plain;
}

}  // namespace orvane::vault
