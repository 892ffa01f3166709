#pragma once
// The rules of the service's requests and answers, free of I/O: version tags, bearer tokens,
// header encodings, form bodies, the JSON bodies of sign-in and the Apple state.
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::cloud {

// "7" (double quotes included) as 7. Non-negative decimal only; anything else is nullopt.
std::optional<std::int64_t> parse_version_tag(std::string_view value);
std::string version_tag(std::int64_t version);
// If-None-Match: "*" or a comma-separated list of version tags; true when one names `version`.
bool if_none_match_hits(std::string_view value, std::int64_t version);

// RFC 5987 ext-value of a UTF-8 text: "UTF-8''" and the text with every byte outside attr-char
// percent-encoded.
std::string encode_ext_value(std::string_view utf8);

// The token of "Bearer <token>" (scheme case-insensitive); nullopt for anything else.
std::optional<std::string> bearer_token(std::string_view authorization);

// The media type of a Content-Type value, lower case, without parameters.
std::string media_type(std::string_view content_type);

// {"error": message}
std::string error_body(std::string_view message);

// application/x-www-form-urlencoded: "+" is a space, percent escapes are decoded, a later pair
// replaces an earlier one with the same name.
std::map<std::string, std::string> parse_form(std::string_view body);
std::string form_encode(const std::vector<std::pair<std::string, std::string>>& pairs);

// The body of POST /auth/google.
struct GoogleSignIn {
  std::string device_name;
  std::string id_token;
};
// The body of POST /auth/apple/exchange.
struct AppleExchange {
  std::string code;
  std::string device_name;
  std::string verifier;
};
// Errors are texts for the {"error": ...} body.
std::expected<GoogleSignIn, std::string> read_google_sign_in(std::string_view body);
std::expected<AppleExchange, std::string> read_apple_exchange(std::string_view body);

// The device name as stored: control characters dropped, trimmed, at most 128 bytes of whole
// UTF-8 characters; "Unknown device" when nothing is left.
std::string clean_device_name(std::string_view name);

// The state the program hands Apple: base64url of {"c": hashed nonce, "p": port, "s": state}.
struct AppleState {
  std::string hashed_nonce;
  int port = 0;
  std::string state;
};
std::optional<AppleState> decode_apple_state(std::string_view value);
// Where the browser goes after Apple's form post: the program's listener on 127.0.0.1.
std::string loopback_redirect(const AppleState& state, std::string_view key, std::string_view value);

// base64url(SHA-256(verifier)) equals the nonce the provider signed.
bool nonce_matches(std::string_view verifier, std::string_view nonce);

}  // namespace orvane::cloud
