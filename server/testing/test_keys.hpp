#pragma once
// Test support: an RSA signing key made with OpenSSL, its JWK, and identity tokens signed with it
// (or forged in the ways a token can be forged).
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

typedef struct evp_pkey_st EVP_PKEY;

namespace orvane::cloud::testing {

class SigningKey {
 public:
  explicit SigningKey(std::string kid, int bits = 2048);
  ~SigningKey();
  SigningKey(const SigningKey&) = delete;
  SigningKey& operator=(const SigningKey&) = delete;

  const std::string& kid() const { return kid_; }
  // {"kty":"RSA","kid":...,"use":"sig","alg":"RS256","n":...,"e":...}
  nlohmann::json jwk() const;
  // header.claims.signature with RS256; `header` gets "alg" and "kid" unless it has them ("kid": null leaves it out).
  std::string sign(const nlohmann::json& claims, nlohmann::json header = nlohmann::json::object()) const;

 private:
  std::string kid_;
  EVP_PKEY* key_ = nullptr;
};

// A JWKS document of the keys given.
nlohmann::json key_set(std::initializer_list<const SigningKey*> keys);

// A new key and a self-signed certificate for the address 127.0.0.1, written as PEM files.
void write_self_signed_certificate(const std::string& cert_file, const std::string& key_file);

// Unsigned ("alg": "none") and HMAC-signed tokens, the classic forgeries.
std::string unsigned_token(const nlohmann::json& claims);
std::string hs256_token(const nlohmann::json& claims, const std::string& secret, const std::string& kid);

}  // namespace orvane::cloud::testing
