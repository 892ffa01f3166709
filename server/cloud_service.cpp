/*
 * Answers each request in one pass through handle, which picks a member function from a table and
 * turns a StoreError into a 500. The two sign-in handlers verify an identity token against that
 * provider's KeySet and end in start_session, which gives the client a raw token and the store
 * only its SHA-256. The sign-out, deletion and vault handlers begin with authenticate, which
 * hashes the bearer token the same way to find its session again. Refusals travel as finished
 * Reply values on the error side of std::expected, so a handler returns them as they are.
 */
#include "cloud_service.hpp"

#include <nlohmann/json.hpp>

#include "crypto.hpp"
#include "request_rules.hpp"

namespace orvane::cloud {
namespace {

constexpr std::string_view kJson = "application/json";
const std::string kVaultEncryptionChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";

Reply json_reply(int status, const nlohmann::json& body) { return {status, std::string(kJson), body.dump(), {}}; }

Reply no_content() { return {204, "", "", {}}; }

// One reply for a missing, unknown or expired session, so the caller can't tell which of them it
// was.
Reply refused_session() {
  Reply reply = error_reply(401, "The session is not valid. Sign in again.");
  reply.headers.emplace_back("WWW-Authenticate", "Bearer");
  return reply;
}

// Takes 1 to 64 characters from the set above: "passphrase-v1" passes, "a b" fails on its space.
// get_vault sends the stored value back unescaped in a header, so a wider set must still exclude
// line breaks.
bool valid_encryption(std::string_view value) {
  return !value.empty() && value.size() <= 64 &&
         value.find_first_not_of(kVaultEncryptionChars) == std::string_view::npos;
}

// Checks a token against a provider's key set, fetching the set again once when the token names a
// key the cached set does not hold.
std::expected<IdentityClaims, Reply> check_identity(KeySet& keys, const std::string& token, const TokenRules& rules,
                                                    std::string_view provider_name) {
  // The first pass accepts the cached set, the second asks KeySet for a fresh one. KeySet may
  // still decline to fetch: a set cached less than a minute ago is used again, and the token is
  // then refused.
  for (const bool stale : {false, true}) {
    const auto key_set = keys.keys(stale);
    // Without a key set the token was never judged, so this is a 502 about the provider and not a
    // 401 about the token.
    if (!key_set) {
      return std::unexpected(
          error_reply(502, "Couldn't reach " + std::string(provider_name) + " to check the sign-in."));
    }
    auto claims = verify_identity_token(token, *key_set, rules);
    if (claims) return *claims;
    // Only an unknown key is worth a second pass; any other fault would come out the same with
    // newer keys.
    if (claims.error().fault != TokenFault::NoKey || stale) {
      return std::unexpected(error_reply(401, "The identity token was refused: " + claims.error().reason + "."));
    }
  }
  // The second pass returns on every path, so this only gives the function a value after the loop.
  return std::unexpected(error_reply(401, "The identity token was refused."));
}

}  // namespace

Reply error_reply(int status, std::string_view message) {
  return {status, std::string(kJson), error_body(message), {}};
}

// Members are initialised in the order the class declares them, so settings_ and now_ must stay
// declared ahead of the key sets, which read them here. The parameters of the same meaning have
// been moved from by then. The store and the provider client are held by reference and must
// outlive the service.
CloudService::CloudService(CloudStore& store, ProviderClient& providers, ServiceSettings settings, Clock now)
    : store_(store),
      providers_(providers),
      settings_(std::move(settings)),
      now_(std::move(now)),
      google_keys_(providers, settings_.google.jwks_url, now_),
      apple_keys_(providers, settings_.apple.jwks_url, now_) {}

Reply CloudService::handle(const Request& request) {
  using Handler = Reply (CloudService::*)(const Request&);
  struct Route {
    std::string_view method;
    std::string_view path;
    Handler handler;
  };
  static constexpr Route kRoutes[] = {
      {"POST", "/auth/google", &CloudService::google_sign_in},
      {"POST", "/auth/apple/exchange", &CloudService::apple_exchange},
      {"POST", "/auth/apple/callback", &CloudService::apple_callback},
      {"POST", "/auth/signout", &CloudService::sign_out},
      {"DELETE", "/me", &CloudService::delete_account},
      {"GET", "/vault", &CloudService::get_vault},
      {"PUT", "/vault", &CloudService::put_vault},
  };
  // Separates 405 from 404: GET /me matches the path of the DELETE route and gives 405, while an
  // unlisted path gives 404.
  bool path_known = false;
  for (const auto& route : kRoutes) {
    // The whole path is compared, so "/vault/" does not reach the vault handlers.
    if (route.path != request.path) continue;
    path_known = true;
    if (route.method != request.method) continue;
    // Handlers let StoreError pass through them and rely on this catch; other exception types go
    // on to the caller of handle.
    try {
      return (this->*route.handler)(request);
    } catch (const StoreError&) {
      return error_reply(500, "The service couldn't reach its storage. Try again later.");
    }
  }
  return path_known ? error_reply(405, "This method is not allowed here.") : error_reply(404, "Not found.");
}

Reply CloudService::start_session(const std::string& provider, const IdentityClaims& identity,
                                  const std::string& device) {
  const std::int64_t account = store_.upsert_account(provider, identity.subject, identity.email);
  const std::string token = random_token();
  // The expiry is fixed at sign-in and nothing here extends it. With the default settings it is
  // 180 * 24 * 3600 = 15552000 seconds from now.
  store_.add_session(to_hex(sha256(token)), account, device, now_() + settings_.session_seconds);
  // The email stays null in the answer when the identity carries none, so clients always find the
  // field.
  nlohmann::json body{{"token", token}, {"email", nullptr}, {"provider", provider}};
  if (identity.email) body["email"] = *identity.email;
  return json_reply(200, body);
}

Reply CloudService::google_sign_in(const Request& request) {
  if (media_type(request.header("content-type")) != kJson)
    return error_reply(415, "Send the request as application/json.");
  const auto sign_in = read_google_sign_in(request.body);
  if (!sign_in) return error_reply(400, sign_in.error());
  // Refused before the rules are built, so a token is never checked against an empty audience. A
  // malformed body is reported first, even when Google sign-in is off.
  if (settings_.google.client_id.empty()) return error_reply(503, "Google sign-in is not set up on this service.");
  const TokenRules rules{settings_.google.issuers, settings_.google.client_id, now_()};
  const auto identity = check_identity(google_keys_, sign_in->id_token, rules, "Google");
  if (!identity) return identity.error();
  return start_session("google", *identity, sign_in->device_name);
}

Reply CloudService::apple_exchange(const Request& request) {
  if (media_type(request.header("content-type")) != kJson)
    return error_reply(415, "Send the request as application/json.");
  const auto exchange = read_apple_exchange(request.body);
  if (!exchange) return error_reply(400, exchange.error());
  const auto& apple = settings_.apple;
  if (apple.client_id.empty()) return error_reply(503, "Apple sign-in is not set up on this service.");

  // OAuth requires the redirect_uri of the code exchange to equal the one the code was issued for,
  // so public_url must match what the sign-in page was opened with.
  const auto answer =
      providers_.post_form(apple.token_url, {{"client_id", apple.client_id},
                                             {"client_secret", apple.client_secret},
                                             {"code", exchange->code},
                                             {"grant_type", "authorization_code"},
                                             {"redirect_uri", settings_.public_url + "/auth/apple/callback"}});
  if (!answer) return error_reply(502, "Couldn't reach Apple to finish the sign-in.");
  // Apple answers a used, expired or unknown code with 400 invalid_grant.
  if (answer->status == 400) return error_reply(401, "Apple refused the sign-in code.");
  // With exceptions turned off, a body that isn't JSON parses to a discarded value, which fails
  // is_object below and becomes a 502.
  const auto tokens = nlohmann::json::parse(answer->body, nullptr, false);
  // The order matters: tokens is const, and reading a missing key of a const object with [] is
  // undefined, so contains must come before it.
  if (answer->status != 200 || !tokens.is_object() || !tokens.contains("id_token") || !tokens["id_token"].is_string()) {
    return error_reply(502, "Apple didn't return an identity token.");
  }
  const TokenRules rules{{apple.issuer}, apple.client_id, now_()};
  const auto identity = check_identity(apple_keys_, tokens["id_token"].get<std::string>(), rules, "Apple");
  if (!identity) return identity.error();
  // The token must carry the nonce this program hashed for this very attempt.
  if (!identity->nonce || !nonce_matches(exchange->verifier, *identity->nonce)) {
    return error_reply(401, "The sign-in does not belong to this request.");
  }
  // The first store write of this path, so an attempt refused above leaves no account or session
  // behind.
  return start_session("apple", *identity, exchange->device_name);
}

Reply CloudService::apple_callback(const Request& request) {
  if (media_type(request.header("content-type")) != "application/x-www-form-urlencoded") {
    return error_reply(415, "Expected Apple's form post.");
  }
  auto form = parse_form(request.body);
  const auto state = decode_apple_state(form["state"]);
  // The state holds the port of the program's listener; without it there is nowhere to redirect,
  // so the browser gets the error itself.
  if (!state) return error_reply(400, "The sign-in state is missing or damaged.");
  std::string location;
  // An error wins over a code if both are posted, and an empty field counts as absent.
  if (!form["error"].empty()) {
    location = loopback_redirect(*state, "error", form["error"]);
  } else if (!form["code"].empty()) {
    location = loopback_redirect(*state, "code", form["code"]);
  } else {
    // With neither field the listener is still told, so the program waiting there gets an answer.
    location = loopback_redirect(*state, "error", "invalid_request");
  }
  // 303 makes the browser follow with a GET, where it would otherwise be free to repeat Apple's
  // POST to the listener.
  Reply reply{303, "text/plain; charset=utf-8", "Returning to Orvane.", {}};
  reply.headers.emplace_back("Location", location);
  // The Location carries the sign-in code, so the reply must not be kept in a cache.
  reply.headers.emplace_back("Cache-Control", "no-store");
  return reply;
}

// Returns the token's hash beside the session because the hash is the store's key, which sign_out
// needs to remove it.
std::expected<std::pair<std::string, Session>, Reply> CloudService::authenticate(const Request& request) {
  const auto token = bearer_token(request.header("authorization"));
  if (!token) return std::unexpected(refused_session());
  std::string hash = to_hex(sha256(*token));
  auto session = store_.find_session(hash);
  if (!session) return std::unexpected(refused_session());
  // A session is over in the very second it expires: with expires_at 1000 it works at 999 and is
  // refused at 1000. Expired sessions are removed here, when their token is next presented, so
  // even a GET may write to the store.
  if (session->expires_at <= now_()) {
    store_.remove_session(hash);
    return std::unexpected(refused_session());
  }
  return std::pair{std::move(hash), std::move(*session)};
}

Reply CloudService::sign_out(const Request& request) {
  const auto session = authenticate(request);
  if (!session) return session.error();
  store_.remove_session(session->first);
  return no_content();
}

Reply CloudService::delete_account(const Request& request) {
  const auto session = authenticate(request);
  if (!session) return session.error();
  // The only store call of the deletion, so remove_account has to take the account's sessions and
  // vault with it.
  store_.remove_account(session->second.account_id);
  return no_content();
}

Reply CloudService::get_vault(const Request& request) {
  const auto session = authenticate(request);
  if (!session) return session.error();
  const auto account = session->second.account_id;
  auto copy = store_.vault(account);
  if (!copy) return error_reply(404, "No vault in the cloud yet.");
  // The digest names the bytes as well as the version: a copy restored from a backup may carry a
  // version number a device already saw with other bytes.
  const std::string digest = to_hex(sha256(copy->body));
  // The 304 carries the digest too, so a device holding the same version number can still notice
  // that its bytes differ.
  if (request.has_header("if-none-match") && if_none_match_hits(request.header("if-none-match"), copy->head.version)) {
    return Reply{304, "", "", {{"ETag", version_tag(copy->head.version)}, {"X-Vault-Digest", digest}}};
  }
  // Moves the body out, so the digest must be computed before this line. The head and encryption
  // of the copy are untouched and are still read below.
  Reply reply{200, "application/octet-stream", std::move(copy->body), {}};
  reply.headers = {{"ETag", version_tag(copy->head.version)},
                   {"X-Vault-Version", std::to_string(copy->head.version)},
                   {"X-Vault-Encryption", copy->encryption},
                   {"X-Vault-Updated-By", encode_ext_value(copy->head.updated_by)},
                   {"X-Vault-Digest", digest},
                   {"Cache-Control", "no-store"}};
  return reply;
}

Reply CloudService::put_vault(const Request& request) {
  const auto session = authenticate(request);
  if (!session) return session.error();
  if (media_type(request.header("content-type")) != "application/octet-stream") {
    return error_reply(415, "Send the vault as application/octet-stream.");
  }
  // The header is required so that no upload replaces a copy blindly; a first upload names version
  // "0".
  if (!request.has_header("if-match")) return error_reply(428, "Name the version you replace in If-Match.");
  const auto expected = parse_version_tag(request.header("if-match"));
  if (!expected) return error_reply(400, "If-Match must be a version number in double quotes.");
  const auto encryption = request.header("x-vault-encryption");
  if (!valid_encryption(encryption)) return error_reply(400, "Name the vault's encryption in X-Vault-Encryption.");
  if (request.body.empty()) return error_reply(400, "The vault is empty.");
  // A body of exactly max_vault_bytes is accepted.
  if (request.body.size() > settings_.max_vault_bytes) return error_reply(413, "The vault is too large.");

  const VaultWrite write{*expected, encryption, session->second.device_name, request.body, now_()};
  // The version comparison happens in the store, not here. outcome.current describes the new copy
  // when the write was stored, and otherwise the copy that stands in its way.
  const auto outcome = store_.put_vault(session->second.account_id, write);
  if (!outcome.stored) {
    // Example: the cloud holds version 1 from "Laptop" and an upload names "0"; the reply gives
    // version 1 and "Laptop", enough for the client to tell the user whose copy is newer.
    return json_reply(409,
                      {{"error", "Another device saved newer connections."},
                       {"current", {{"version", outcome.current.version}, {"updatedBy", outcome.current.updated_by}}}});
  }
  Reply reply = json_reply(200, {{"version", outcome.current.version}});
  reply.headers = {{"ETag", version_tag(outcome.current.version)},
                   {"X-Vault-Version", std::to_string(outcome.current.version)}};
  return reply;
}

}  // namespace orvane::cloud
