/*
 * Builds the identity tokens and the certificate that tests hand to code which checks them. A
 * token starts as one signing input, the base64url header and claims joined by a dot, and the
 * kinds differ in what follows the second dot: an RSA signature, an HMAC or nothing. The public
 * numbers of a key leave through its JWK, so a verifier given the key set can check what the same
 * object signed. The certificate is made apart from this, with a fresh key of its own.
 */
#include "testing/test_keys.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdio>

#include <stdexcept>
#include <vector>

#include "crypto.hpp"

namespace orvane::cloud::testing {
namespace {

// OpenSSL allocates the number because `bn` starts out null, so it has to be freed here. BN_bn2bin
// writes big-endian bytes without leading zeros, the form a JWK wants: the usual exponent 65537
// becomes the bytes 01 00 01 and then "AQAB".
std::string bignum_param(EVP_PKEY* key, const char* name) {
  BIGNUM* bn = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &bn) != 1) throw std::runtime_error("no RSA parameter");
  std::string bytes(static_cast<std::size_t>(BN_num_bytes(bn)), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  BN_free(bn);
  return base64url_encode(bytes);
}

// A signature covers these exact bytes, so callers sign and send the one returned string instead
// of dumping the JSON twice.
std::string signing_input(const nlohmann::json& header, const nlohmann::json& claims) {
  return base64url_encode(header.dump()) + "." + base64url_encode(claims.dump());
}

}  // namespace

// If generation fails the destructor does not run, but then there is no key to free either.
SigningKey::SigningKey(std::string kid, int bits) : kid_(std::move(kid)), key_(EVP_RSA_gen(bits)) {
  if (!key_) throw std::runtime_error("RSA key generation failed");
}

SigningKey::~SigningKey() { EVP_PKEY_free(key_); }

nlohmann::json SigningKey::jwk() const {
  return {{"kty", "RSA"},
          {"kid", kid_},
          {"use", "sig"},
          {"alg", "RS256"},
          {"n", bignum_param(key_, OSSL_PKEY_PARAM_RSA_N)},
          {"e", bignum_param(key_, OSSL_PKEY_PARAM_RSA_E)}};
}

// `header` is a copy, so filling in defaults does not touch the caller's object. An "alg" already
// present is kept as text while the signature stays RSA with SHA-256, which lets a test send a
// header that disagrees with its signature.
std::string SigningKey::sign(const nlohmann::json& claims, nlohmann::json header) const {
  if (!header.contains("alg")) header["alg"] = "RS256";
  if (!header.contains("kid")) {
    header["kid"] = kid_;
  } else if (header["kid"].is_null()) {
    // A null "kid" counts as present, so the default above does not replace it; erasing it gives a
    // token with no "kid" member at all.
    header.erase("kid");
  }
  const std::string input = signing_input(header, claims);
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  std::size_t size = 0;
  // The call with a null buffer only reports how much room the signature needs, 256 bytes for a
  // 2048-bit key.
  if (EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key_) != 1 ||
      EVP_DigestSign(ctx.get(), nullptr, &size, reinterpret_cast<const unsigned char*>(input.data()), input.size()) !=
          1) {
    throw std::runtime_error("signing failed");
  }
  std::string signature(size, '\0');
  if (EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                     reinterpret_cast<const unsigned char*>(input.data()), input.size()) != 1) {
    throw std::runtime_error("signing failed");
  }
  // The second call stored the length really written in `size`, so the string is cut to it before
  // encoding.
  signature.resize(size);
  return input + "." + base64url_encode(signature);
}

nlohmann::json key_set(std::initializer_list<const SigningKey*> keys) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto* key : keys) list.push_back(key->jwk());
  return {{"keys", list}};
}

void write_self_signed_certificate(const std::string& cert_file, const std::string& key_file) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_RSA_gen(2048), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!key || !cert) throw std::runtime_error("no key or certificate");
  // The field counts from zero, so 2 means X.509 version 3, which the extensions below require.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  // Valid from a minute ago to an hour from now; the minute keeps a slightly late clock from
  // finding it not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -60);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 3600);
  X509_set_pubkey(cert.get(), key.get());
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // An issuer equal to the subject, together with signing by its own key, makes the certificate
  // self-signed.
  X509_set_issuer_name(cert.get(), name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, cert.get(), cert.get(), nullptr, nullptr, 0);
  // The alternative name lets a client match the IP address it connected to, and CA:TRUE lets the
  // certificate serve as its own trust root.
  for (const auto& [nid, value] :
       {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, {NID_basic_constraints, "CA:TRUE"}}) {
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension) throw std::runtime_error("no certificate extension");
    // X509_add_ext stores a copy, so the extension made here is still ours to free.
    X509_add_ext(cert.get(), extension, -1);
    X509_EXTENSION_free(extension);
  }
  // Signing comes last because the signature covers every field and extension set above.
  if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0) throw std::runtime_error("signing the certificate failed");
  std::unique_ptr<FILE, decltype(&std::fclose)> cert_out(std::fopen(cert_file.c_str(), "w"), std::fclose);
  std::unique_ptr<FILE, decltype(&std::fclose)> key_out(std::fopen(key_file.c_str(), "w"), std::fclose);
  // With no cipher given the private key is written unencrypted, so a server can load it without a
  // passphrase.
  if (!cert_out || !key_out || PEM_write_X509(cert_out.get(), cert.get()) != 1 ||
      PEM_write_PrivateKey(key_out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    throw std::runtime_error("writing the certificate failed");
  }
}

// The final dot leaves the third part empty, as in "header.claims.", so the token still splits
// into three parts.
std::string unsigned_token(const nlohmann::json& claims) {
  return signing_input({{"alg", "none"}, {"typ", "JWT"}}, claims) + ".";
}

std::string hs256_token(const nlohmann::json& claims, const std::string& secret, const std::string& kid) {
  const std::string input = signing_input({{"alg", "HS256"}, {"kid", kid}}, claims);
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &size);
  // `size` limits the text to the bytes HMAC wrote, 32 for SHA-256, out of the larger buffer.
  return input + "." + base64url_encode({reinterpret_cast<const char*>(mac), size});
}

}  // namespace orvane::cloud::testing
