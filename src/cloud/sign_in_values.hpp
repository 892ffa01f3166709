#pragma once
// The values of one sign-in attempt and the provider URLs built from them.
#include <string>
#include <string_view>

namespace orvane::cloudsync {

// 32 random bytes as base64url without padding (43 characters).
std::string random_token();
// base64url without padding of the SHA-256 digest of `text` (43 characters).
std::string sha256_base64url(std::string_view text);
std::string base64url(std::string_view bytes);

// Where the providers are: the origins of Google's authorization and token endpoints and of
// Apple's authorization endpoint (the paths are fixed).
struct ProviderOrigins {
  std::string google_accounts = "https://accounts.google.com";
  std::string google_token = "https://oauth2.googleapis.com";
  std::string apple = "https://appleid.apple.com";
};

struct GoogleAttempt {
  std::string state;
  std::string verifier;
  std::string redirect_uri;
  std::string challenge;
};
GoogleAttempt google_attempt(int port);
std::string google_authorization_url(const ProviderOrigins& origins, std::string_view client_id,
                                     const GoogleAttempt& attempt);
// The token request form: client_id, code, code_verifier, grant_type, redirect_uri, client_secret.
std::string google_token_form(std::string_view client_id, std::string_view client_secret, std::string_view code,
                              const GoogleAttempt& attempt);

struct AppleAttempt {
  std::string state;
  std::string raw_nonce;
  std::string hashed_nonce;
  std::string apple_state;  // base64url of {"c": hashed nonce, "p": port, "s": state}
};
AppleAttempt apple_attempt(int port);
std::string apple_authorization_url(const ProviderOrigins& origins, std::string_view services_id,
                                    std::string_view service_base_url, const AppleAttempt& attempt);

}  // namespace orvane::cloudsync
