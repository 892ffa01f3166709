#pragma once
// The service's endpoints as plain functions of a request: sign-in (Google identity tokens,
// Apple's code exchange and form-post hand-off), sessions, account deletion and the vault with
// its version checks. No sockets here: the HTTP edge (http_edge.hpp) feeds it.
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "identity_token.hpp"
#include "key_set.hpp"
#include "provider_client.hpp"
#include "store.hpp"

namespace orvane::cloud {

inline constexpr std::size_t kDefaultMaxVaultBytes = 16 * 1024 * 1024;
// Sign-in and account bodies are small JSON or form texts.
inline constexpr std::size_t kMaxSmallBodyBytes = 64 * 1024;

struct GoogleSettings {
  std::string client_id;  // empty: Google sign-in is off
  std::vector<std::string> issuers{"https://accounts.google.com", "accounts.google.com"};
  std::string jwks_url = "https://www.googleapis.com/oauth2/v3/certs";
};

struct AppleSettings {
  std::string client_id;  // the services identifier; empty: Apple sign-in is off
  std::string client_secret;
  std::string token_url = "https://appleid.apple.com/auth/token";
  std::string jwks_url = "https://appleid.apple.com/auth/keys";
  std::string issuer = "https://appleid.apple.com";
};

struct ServiceSettings {
  std::size_t max_vault_bytes = kDefaultMaxVaultBytes;
  std::int64_t session_seconds = 180LL * 24 * 3600;
  std::string public_url = "http://127.0.0.1:8787";  // this service as browsers and Apple see it
  GoogleSettings google;
  AppleSettings apple;
};

struct Request {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;

  std::string header(const std::string& lower_name) const {
    const auto it = headers.find(lower_name);
    return it == headers.end() ? std::string() : it->second;
  }
  bool has_header(const std::string& lower_name) const { return headers.contains(lower_name); }
};

struct Reply {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

// A reply with the JSON error body.
Reply error_reply(int status, std::string_view message);

class CloudService {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch
  CloudService(CloudStore& store, ProviderClient& providers, ServiceSettings settings, Clock now);

  // Routes by method and path; a failing store gives 500 with the JSON error body.
  Reply handle(const Request& request);
  const ServiceSettings& settings() const { return settings_; }

 private:
  Reply google_sign_in(const Request& request);
  Reply apple_exchange(const Request& request);
  Reply apple_callback(const Request& request);
  Reply sign_out(const Request& request);
  Reply delete_account(const Request& request);
  Reply get_vault(const Request& request);
  Reply put_vault(const Request& request);

  Reply start_session(const std::string& provider, const IdentityClaims& identity, const std::string& device);
  // The session of the request's bearer token, or the 401 reply.
  std::expected<std::pair<std::string, Session>, Reply> authenticate(const Request& request);

  CloudStore& store_;
  ProviderClient& providers_;
  const ServiceSettings settings_;
  const Clock now_;
  KeySet google_keys_;
  KeySet apple_keys_;
};

}  // namespace orvane::cloud
