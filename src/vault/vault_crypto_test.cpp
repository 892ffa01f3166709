/*
 * Checks the key derivation against a published test vector, then the layout of sealed data, and
 * finally that `open` rejects input that was changed, cut short or paired with another key.
 */
#include "vault/vault_crypto.hpp"

#include <gtest/gtest.h>

namespace orvane::vault {
namespace {

// The high four bits come first, so 0x5a is written as "5a".
std::string hex(std::span<const std::uint8_t> bytes) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) out += {d[b >> 4], d[b & 15]};
  return out;
}

// Only a view: the text behind it must live as long as the span, which holds for the literals used
// here.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(VaultCrypto, DerivationMatchesPbkdf2Sha256) {
  // RFC 7914 section 11, first 32 bytes.
  EXPECT_EQ(hex(derive_key("passwd", bytes("salt"), 1).span()),
            "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
  EXPECT_EQ(derive_key("passwd", bytes("salt"), 0), derive_key("passwd", bytes("salt"), 1));
  // The trailing blank counts: a passphrase is not trimmed before derivation.
  EXPECT_NE(derive_key("passwd ", bytes("salt"), 1), derive_key("passwd", bytes("salt"), 1));
}

TEST(VaultCrypto, SealLayoutAndOpen) {
  auto key = random_bytes(kKeySize);
  auto a = seal(key.span(), bytes("hello"));
  auto b = seal(key.span(), bytes("hello"));
  EXPECT_EQ(a.size(), 12u + 5u + 16u);
  EXPECT_NE(a, b);  // fresh nonce every time
  auto plain = open(key.span(), a);
  ASSERT_TRUE(plain);
  EXPECT_EQ(std::string(plain->span().begin(), plain->span().end()), "hello");

  auto empty = seal(key.span(), {});
  EXPECT_EQ(empty.size(), 28u);
  ASSERT_TRUE(open(key.span(), empty));
  EXPECT_TRUE(open(key.span(), empty)->empty());
}

TEST(VaultCrypto, OpenRefusesShortTamperedAndWrongKey) {
  auto key = random_bytes(kKeySize);
  auto sealed = seal(key.span(), bytes("secret text"));
  // Flips one bit in each of the 12 + 11 + 16 = 39 bytes in turn, so damage to nonce, ciphertext
  // and tag is covered alike.
  for (std::size_t i = 0; i < sealed.size(); ++i) {
    auto bad = sealed;
    bad[i] ^= 1;
    EXPECT_FALSE(open(key.span(), bad)) << "byte " << i;
  }
  EXPECT_FALSE(open(random_bytes(kKeySize).span(), sealed));
  // 27 bytes is one less than nonce and tag together.
  EXPECT_FALSE(open(key.span(), std::vector<std::uint8_t>(27, 0)));
  EXPECT_FALSE(open(key.span(), std::span(sealed).first(sealed.size() - 1)));
}

}  // namespace
}  // namespace orvane::vault
