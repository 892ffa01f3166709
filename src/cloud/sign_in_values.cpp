/*
 * Makes the random values of one Google or Apple sign-in attempt and writes them into the
 * provider's URL and, for Google, the token form. An attempt is made first and then passed
 * unchanged to each builder, since the values sent in one request have to match those in the next.
 * The URLs carry the hashes of the verifier and the nonce, while the raw values stay in the
 * attempt. No state is kept between calls.
 */
#include "cloud/sign_in_values.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <array>
#include <stdexcept>

#include "cloud/redirect_request.hpp"
#include "lib/bridge/json.hpp"

namespace orvane::cloudsync {

// Three bytes become four characters. One leftover byte gives two characters and two give three,
// with no "=" added: "M" becomes "TQ", and 32 bytes become 10 * 4 + 3 = 43 characters. Empty input
// gives an empty string.
std::string base64url(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::size_t i = 0;
  // Where char is signed, a byte above 127 would widen to a negative number, and its sign bits
  // would spill over the other bytes of the group.
  auto byte = [&bytes](std::size_t at) { return static_cast<unsigned char>(bytes[at]); };
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned value = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(value >> shift) & 63]);
  }
  if (bytes.size() - i == 1) {
    const unsigned value = byte(i) << 16;
    out.push_back(kAlphabet[(value >> 18) & 63]);
    out.push_back(kAlphabet[(value >> 12) & 63]);
  } else if (bytes.size() - i == 2) {
    const unsigned value = (byte(i) << 16) | (byte(i + 1) << 8);
    out.push_back(kAlphabet[(value >> 18) & 63]);
    out.push_back(kAlphabet[(value >> 12) & 63]);
    out.push_back(kAlphabet[(value >> 6) & 63]);
  }
  return out;
}

std::string random_token() {
  std::array<unsigned char, 32> bytes{};
  // The system's generator failing leaves no safe value to use.
  if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) throw std::runtime_error("no random bytes");
  return base64url(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string sha256_base64url(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest.data());
  return base64url(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size()));
}

GoogleAttempt google_attempt(int port) {
  GoogleAttempt attempt;
  attempt.state = random_token();
  // Two tokens of 43 characters make 86, within the 43 to 128 that PKCE allows for a verifier.
  attempt.verifier = random_token() + random_token();
  attempt.redirect_uri = "http://127.0.0.1:" + std::to_string(port) + "/";
  // The hash is taken over the verifier's characters, not the random bytes behind them, so the
  // verifier must be set first.
  attempt.challenge = sha256_base64url(attempt.verifier);
  return attempt;
}

std::string google_authorization_url(const ProviderOrigins& origins, std::string_view client_id,
                                     const GoogleAttempt& attempt) {
  return origins.google_accounts + "/o/oauth2/v2/auth?" +
         form_encode({{"client_id", std::string(client_id)},
                      {"redirect_uri", attempt.redirect_uri},
                      {"response_type", "code"},
                      {"scope", "openid email"},
                      {"state", attempt.state},
                      {"code_challenge", attempt.challenge},
                      {"code_challenge_method", "S256"},
                      {"prompt", "select_account"}});
}

// Sends the raw verifier, which the token endpoint hashes and compares with the challenge from the
// URL. The redirect URI must repeat the one in the URL exactly.
std::string google_token_form(std::string_view client_id, std::string_view client_secret, std::string_view code,
                              const GoogleAttempt& attempt) {
  return form_encode({{"client_id", std::string(client_id)},
                      {"code", std::string(code)},
                      {"code_verifier", attempt.verifier},
                      {"grant_type", "authorization_code"},
                      {"redirect_uri", attempt.redirect_uri},
                      {"client_secret", std::string(client_secret)}});
}

AppleAttempt apple_attempt(int port) {
  AppleAttempt attempt;
  attempt.state = random_token();
  attempt.raw_nonce = random_token() + random_token();
  attempt.hashed_nonce = sha256_base64url(attempt.raw_nonce);
  Json packed = Json::object();
  packed["c"] = attempt.hashed_nonce;
  // The port travels inside the state because the Apple redirect URI names the service and not a
  // local port.
  packed["p"] = port;
  packed["s"] = attempt.state;
  attempt.apple_state = base64url(packed.dump());
  return attempt;
}

// The state parameter is the packed `apple_state`, not the bare `state` inside it. Apple requires
// form_post once a scope is requested.
std::string apple_authorization_url(const ProviderOrigins& origins, std::string_view services_id,
                                    std::string_view service_base_url, const AppleAttempt& attempt) {
  return origins.apple + "/auth/authorize?" +
         form_encode({{"client_id", std::string(services_id)},
                      {"redirect_uri", std::string(service_base_url) + "/auth/apple/callback"},
                      {"response_type", "code id_token"},
                      {"response_mode", "form_post"},
                      {"scope", "email"},
                      {"state", attempt.apple_state},
                      {"nonce", attempt.hashed_nonce}});
}

}  // namespace orvane::cloudsync
