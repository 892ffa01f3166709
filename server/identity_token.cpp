/*
 * Turns a compact JWS into identity claims or a typed error. The token is split at its two dots
 * and decoded, the algorithm is checked, candidate keys are picked from the set, and the signature
 * is verified before issuer, audience, dates and subject are looked at. Keep that order: until the
 * signature holds, the claims are just text from the sender. Helpers signal failure by null,
 * nullopt or false, and verify_identity_token chooses the fault. Nothing is kept between calls,
 * and the time comes from the rules.
 */
#include "identity_token.hpp"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <algorithm>
#include <memory>

#include "crypto.hpp"

namespace orvane::cloud {
namespace {

// Compared with the modulus length in bits. A shorter key is passed over like one that doesn't
// verify, so the outcome is Refused, not NoKey.
constexpr int kMinRsaBits = 2048;

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;

TokenError refused(std::string reason) { return {TokenFault::Refused, std::move(reason)}; }

std::optional<nlohmann::json> decode_json_part(std::string_view part) {
  auto bytes = base64url_decode(part);
  if (!bytes) return std::nullopt;
  // The false makes a syntax error return a discarded value instead of throwing. Requiring an
  // object lets the caller use contains() and value(), which would throw or find nothing on an
  // array or a string.
  auto json = nlohmann::json::parse(*bytes, nullptr, false);
  if (json.is_discarded() || !json.is_object()) return std::nullopt;
  return json;
}

// An RSA public key from a JWK's modulus and exponent (big-endian base64url).
Pkey rsa_key_from_jwk(const nlohmann::json& jwk) {
  const auto n_it = jwk.find("n");
  const auto e_it = jwk.find("e");
  // A null result means this key is unusable; the caller then goes on to the next candidate.
  if (n_it == jwk.end() || e_it == jwk.end() || !n_it->is_string() || !e_it->is_string()) return nullptr;
  const auto n = base64url_decode(n_it->get<std::string>());
  const auto e = base64url_decode(e_it->get<std::string>());
  if (!n || !e || n->empty() || e->empty()) return nullptr;

  // BN_bin2bn reads big-endian bytes, the order a JWK uses, so nothing is reversed.
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn_n(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr), BN_free);
  std::unique_ptr<BIGNUM, decltype(&BN_free)> bn_e(
      BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), static_cast<int>(e->size()), nullptr), BN_free);
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> build(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  if (!bn_n || !bn_e || !build) return nullptr;
  if (OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) != 1 ||
      OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get()) != 1) {
    return nullptr;
  }
  // The builder holds pointers to the two numbers until this call copies them, so bn_n and bn_e
  // must live at least this long.
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(build.get()), OSSL_PARAM_free);
  std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr),
                                                                  EVP_PKEY_CTX_free);
  if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1) return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_fromdata(ctx.get(), &key, EVP_PKEY_PUBLIC_KEY, params.get()) != 1) return nullptr;
  // EVP_PKEY_fromdata allocated the key; from here Pkey owns and frees it.
  return Pkey(key);
}

bool rs256_verifies(EVP_PKEY* key, std::string_view signed_part, std::string_view signature) {
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, key) != 1) return false;
  // The result is 1 for a match, 0 for a mismatch and may be negative for an error, so anything
  // but 1 counts as failure. RSA keys default to PKCS #1 v1.5 padding here, which RS256 calls for.
  return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(signed_part.data()), signed_part.size()) == 1;
}

// The RSA signing keys of the set that the token's key id names (all of them when it names none).
std::vector<const nlohmann::json*> candidate_keys(const nlohmann::json& jwks, const std::optional<std::string>& kid) {
  // The pointers refer into jwks, so they are valid only while that document lives unchanged.
  std::vector<const nlohmann::json*> keys;
  const auto list = jwks.find("keys");
  if (!jwks.is_object() || list == jwks.end() || !list->is_array()) return keys;
  for (const auto& jwk : *list) {
    if (!jwk.is_object() || jwk.value("kty", "") != "RSA") continue;
    // "use" and "alg" are optional in a JWK: a key without them stays a candidate, a key with
    // another value drops out.
    if (jwk.contains("use") && jwk["use"] != "sig") continue;
    if (jwk.contains("alg") && jwk["alg"] != "RS256") continue;
    // When the token names a key id, a key that has no id is skipped too.
    if (kid && (!jwk.contains("kid") || jwk["kid"] != *kid)) continue;
    keys.push_back(&jwk);
  }
  return keys;
}

bool audience_matches(const nlohmann::json& aud, const std::string& audience) {
  if (aud.is_string()) return aud.get<std::string>() == audience;
  if (!aud.is_array()) return false;
  // Comparing JSON values directly lets a list element that isn't a string count as unequal
  // instead of throwing.
  return std::any_of(aud.begin(), aud.end(), [&](const nlohmann::json& a) { return a == audience; });
}

// A NumericDate claim; absent gives nullopt, a value of another type gives false in `valid`.
std::optional<std::int64_t> numeric_date(const nlohmann::json& claims, const char* name, bool& valid) {
  const auto it = claims.find(name);
  if (it == claims.end()) return std::nullopt;
  if (!it->is_number()) {
    // The flag is only ever cleared, so one variable can collect the outcome of several calls.
    valid = false;
    return std::nullopt;
  }
  // A NumericDate may have a fraction; 1999.9 is cut to 1999.
  return static_cast<std::int64_t>(it->get<double>());
}

// Text a database column can hold as it is: no control characters (PostgreSQL refuses NUL).
bool plain_text(const std::string& text) {
  // As unsigned char, the bytes of UTF-8 text from 0x80 up pass; as negative chars they would fall
  // below 0x20 and be refused.
  return std::none_of(text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Providers write email_verified as a boolean or as the text "true"/"false".
bool said_unverified(const nlohmann::json& claims) {
  const auto it = claims.find("email_verified");
  if (it == claims.end()) return false;
  // A missing claim, or any value other than these two, doesn't count as a statement that the
  // address is unverified.
  return *it == false || *it == "false";
}

}  // namespace

std::expected<IdentityClaims, TokenError> verify_identity_token(std::string_view token, const nlohmann::json& jwks,
                                                                const TokenRules& rules) {
  const TokenError malformed{TokenFault::Malformed, "the identity token is not a signed token"};
  // The size is checked first, so that an oversized token costs no decoding.
  if (token.empty() || token.size() > kMaxIdentityTokenBytes) return std::unexpected(malformed);
  const auto first_dot = token.find('.');
  const auto second_dot = first_dot == std::string_view::npos ? first_dot : token.find('.', first_dot + 1);
  // Exactly two dots are required: "a.b" and "a.b.c.d" are both malformed.
  if (second_dot == std::string_view::npos || token.find('.', second_dot + 1) != std::string_view::npos) {
    return std::unexpected(malformed);
  }
  const auto header = decode_json_part(token.substr(0, first_dot));
  // In "aa.bbb.cc" the dots are at 2 and 6, so the middle part starts at 3 and is 6 - 2 - 1 = 3
  // long.
  const auto claims = decode_json_part(token.substr(first_dot + 1, second_dot - first_dot - 1));
  const auto signature = base64url_decode(token.substr(second_dot + 1));
  if (!header || !claims || !signature) return std::unexpected(malformed);

  // Only RS256: "none", HMAC with the public key as secret and every other algorithm are refused.
  if (header->value("alg", nlohmann::json()) != "RS256")
    return std::unexpected(refused("the signing algorithm is not RS256"));
  std::optional<std::string> kid;
  if (header->contains("kid")) {
    if (!(*header)["kid"].is_string()) return std::unexpected(malformed);
    kid = (*header)["kid"].get<std::string>();
  }
  const auto keys = candidate_keys(jwks, kid);
  // Kept apart from Refused because a newly fetched key set could still contain the key.
  if (keys.empty()) return std::unexpected(TokenError{TokenFault::NoKey, "no published key matches the token"});
  // The signature covers the two encoded parts and the dot between them exactly as received; JSON
  // written out again could differ in its bytes.
  const auto signed_part = token.substr(0, second_dot);
  const bool verified = std::any_of(keys.begin(), keys.end(), [&](const nlohmann::json* jwk) {
    const Pkey key = rsa_key_from_jwk(*jwk);
    return key && EVP_PKEY_get_bits(key.get()) >= kMinRsaBits && rs256_verifies(key.get(), signed_part, *signature);
  });
  if (!verified) return std::unexpected(refused("the signature does not match the provider's keys"));

  const auto iss = claims->find("iss");
  if (iss == claims->end() || !iss->is_string() ||
      std::find(rules.issuers.begin(), rules.issuers.end(), iss->get<std::string>()) == rules.issuers.end()) {
    return std::unexpected(refused("the token comes from another issuer"));
  }
  const auto aud = claims->find("aud");
  if (aud == claims->end() || !audience_matches(*aud, rules.audience)) {
    return std::unexpected(refused("the token was issued to another client"));
  }
  bool dates_valid = true;
  const auto exp = numeric_date(*claims, "exp", dates_valid);
  const auto nbf = numeric_date(*claims, "nbf", dates_valid);
  const auto iat = numeric_date(*claims, "iat", dates_valid);
  // The expiry is required, while nbf and iat may be absent, but a date of the wrong type in any
  // of the three refuses the token.
  if (!dates_valid || !exp) return std::unexpected(refused("the token has no valid expiry"));
  // With exp 2000 and a leeway of 60 the token passes at 2059 and is refused at 2060.
  if (*exp + rules.leeway <= rules.now) return std::unexpected(refused("the token has expired"));
  // The leeway works the other way here: with nbf 1000 the token is accepted from 940 on.
  if ((nbf && *nbf - rules.leeway > rules.now) || (iat && *iat - rules.leeway > rules.now)) {
    return std::unexpected(refused("the token is not valid yet"));
  }
  const auto sub = claims->find("sub");
  // The 255 limit counts bytes, not characters.
  if (sub == claims->end() || !sub->is_string() || sub->get<std::string>().empty() ||
      sub->get<std::string>().size() > 255 || !plain_text(sub->get<std::string>())) {
    return std::unexpected(refused("the token names no subject"));
  }

  IdentityClaims identity{sub->get<std::string>(), std::nullopt, std::nullopt};
  const auto email = claims->find("email");
  // An address that is unverified or not a string is left out without refusing the token, since
  // the subject alone is required.
  if (email != claims->end() && email->is_string() && !said_unverified(*claims))
    identity.email = email->get<std::string>();
  const auto nonce = claims->find("nonce");
  // The nonce is only handed over; comparing it with an expected value is up to the caller.
  if (nonce != claims->end() && nonce->is_string()) identity.nonce = nonce->get<std::string>();
  return identity;
}

}  // namespace orvane::cloud
