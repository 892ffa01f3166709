#pragma once
// Checks an OpenID Connect identity token (a compact JWS) against a provider's published keys:
// RS256 only, with the issuer, audience and time claims.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::cloud {

struct TokenRules {
  std::vector<std::string> issuers;  // any one of them
  std::string audience;              // the client id the token was issued to
  std::int64_t now = 0;              // seconds since the epoch
  std::int64_t leeway = 60;          // allowed clock difference, in seconds
};

struct IdentityClaims {
  std::string subject;
  std::optional<std::string> email;  // only when the provider does not say it is unverified
  std::optional<std::string> nonce;
};

enum class TokenFault {
  Malformed,  // not three base64url parts of JSON
  NoKey,      // no published key matches the token's key id
  Refused,    // algorithm, signature or a claim is wrong
};

struct TokenError {
  TokenFault fault;
  std::string reason;
};

inline constexpr std::size_t kMaxIdentityTokenBytes = 16 * 1024;

// `jwks` is the provider's key set document ({"keys": [...]}).
std::expected<IdentityClaims, TokenError> verify_identity_token(std::string_view token, const nlohmann::json& jwks,
                                                                const TokenRules& rules);

}  // namespace orvane::cloud
