// Refused input: forged identity tokens and malformed requests each get a clear status and the
// JSON error body, and nothing reaches the store.
#include <gtest/gtest.h>

#include <functional>

#include "crypto.hpp"
#include "testing/service_fixture.hpp"

namespace orvane::cloud::testing {
namespace {

using nlohmann::json;

// --- forged identity tokens -------------------------------------------------------------------

struct ForgedCase {
  // Becomes the last part of the test's name, so it must be unique in the table and made of
  // letters and digits.
  const char* name;
  // Makes the token from the service's real Google key (`real`) and the claims it would accept.
  std::function<std::string(const SigningKey& real, const json& good_claims)> make;
};

// Google Test finds this by argument-dependent lookup and prints the name in failure messages
// instead of the struct's bytes.
void PrintTo(const ForgedCase& c, std::ostream* out) { *out << c.name; }

class ForgedToken : public ServiceTest, public ::testing::WithParamInterface<ForgedCase> {};

TEST_P(ForgedToken, IsRefusedWith401AndStoresNothing) {
  // Claims that fit the service, dated by the fixture's clock rather than the real one. Each case
  // starts from them and spoils one thing, so a refusal can be put down to that thing.
  const json good{{"iss", "https://accounts.google.com"},
                  {"aud", kGoogleClient},
                  {"sub", fresh_subject()},
                  {"iat", now_.load() - 10},
                  {"exp", now_.load() + 3600}};
  const json body{{"deviceName", "PC"}, {"idToken", GetParam().make(*google_key_, good)}};
  auto res = client().Post("/auth/google", body.dump(), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  // Parsing without exceptions turns a body that isn't JSON into a discarded value, so the next
  // check fails and shows the body.
  const auto answer = json::parse(res->body, nullptr, false);
  ASSERT_TRUE(answer.contains("error")) << res->body;
  // The text is checked as well as the status, so that a 401 given for some other reason doesn't
  // pass.
  EXPECT_TRUE(answer["error"].get<std::string>().starts_with("The identity token was refused")) << res->body;
  EXPECT_EQ(store_->writes(), 0);
}

// Works on its own copy, so the good claims stay as they are. Existing keys are overwritten and
// new ones added; a null is stored as a value and doesn't remove the key.
json with(json claims, const json& changes) {
  claims.update(changes);
  return claims;
}

// The first case signs with a different key under the real key's id: looking up the id succeeds,
// and only checking the signature can refuse the token. Most of the cases after it are signed with
// the real key and must be refused for what they say.
const ForgedCase kForged[] = {
    {"OtherKeySameKeyId", [](const SigningKey& k, const json& c) { return SigningKey(k.kid()).sign(c); }},
    {"UnknownKeyId",
     [](const SigningKey& k, const json& c) {
       // The signature is by the real key, but the header names an id that isn't that key's.
       return k.sign(c, {{"kid", "rotated-away"}});
     }},
    {"WrongAudience",
     [](const SigningKey& k, const json& c) {
       return k.sign(with(c, {{"aud", "someone-else"}}));
     }},
    {"WrongIssuer",
     [](const SigningKey& k, const json& c) {
       return k.sign(with(c, {{"iss", "https://evil.test"}}));
     }},
    {"Expired",
     [](const SigningKey& k, const json& c) {
       // 600 seconds before the issue time, which is itself 10 seconds back, so the token ran out
       // 610 seconds ago. That leaves room for some tolerance between clocks.
       return k.sign(with(c, {{"exp", c["iat"].get<int64_t>() - 600}}));
     }},
    {"NoExpiry",
     [](const SigningKey& k, const json& c) {
       // Leaves "exp" in the token with the value null instead of taking it out.
       return k.sign(with(c, {{"exp", nullptr}}));
     }},
    {"NotYetValid",
     [](const SigningKey& k, const json& c) {
       // The token becomes valid only at the moment it expires, an hour from now.
       return k.sign(with(c, {{"nbf", c["exp"]}}));
     }},
    {"NoSubject",
     [](const SigningKey& k, const json& c) {
       return k.sign(with(c, {{"sub", ""}}));
     }},
    {"SubjectWithNul",
     [](const SigningKey& k, const json& c) {
       // The length is given because the string would otherwise end at the NUL and be just "a", a
       // subject with nothing wrong in it.
       return k.sign(with(c, {{"sub", std::string("a\0b", 3)}}));
     }},
    {"AlgNone", [](const SigningKey&, const json& c) { return unsigned_token(c); }},
    {"AlgNoneWithRealSignature",
     [](const SigningKey& k, const json& c) {
       const std::string real = k.sign(c);
       // The part kept starts at the first dot, so claims and signature stay as signed and only
       // the header is replaced.
       return base64url_encode(json{{"alg", "none"}, {"kid", k.kid()}}.dump()) + real.substr(real.find('.'));
     }},
    // The classic confusion: the public key's modulus used as an HMAC secret.
    {"Hs256WithPublicKey",
     [](const SigningKey& k, const json& c) { return hs256_token(c, k.jwk()["n"].get<std::string>(), k.kid()); }},
    {"ClaimsChangedAfterSigning",
     [](const SigningKey& k, const json& c) {
       const std::string real = k.sign(c);
       const auto dot = real.find('.');
       // The second dot ends the claims. In "h.p.s" the dots are at 1 and 3, so the result is "h."
       // plus the new claims plus ".s": the real signature now stands behind claims it wasn't made
       // for.
       const auto second = real.find('.', dot + 1);
       return real.substr(0, dot + 1) + base64url_encode(with(c, {{"sub", "admin"}}).dump()) + real.substr(second);
     }},
    {"NotAToken", [](const SigningKey&, const json&) { return std::string("abc.def"); }},
    {"FourParts", [](const SigningKey& k, const json& c) { return k.sign(c) + ".x"; }},
};

INSTANTIATE_TEST_SUITE_P(Cases, ForgedToken, ::testing::ValuesIn(kForged),
                         [](const auto& info) { return std::string(info.param.name); });

// --- malformed requests -----------------------------------------------------------------------

struct MalformedCase {
  const char* name;
  const char* method;
  const char* path;
  bool with_session;  // send a valid bearer token
  // Sent as given; the test adds an X-Vault-Encryption where there is none, and the session token
  // when with_session is set.
  httplib::Headers headers;
  // An empty text means that the test sets no Content-Type. It must not be null, since its first
  // character is read.
  const char* content_type;
  std::string body;
  int status;
};

void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedRequest : public ServiceTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedRequest, GetsAClearStatusAndTheJsonErrorAndStoresNothing) {
  const auto& c = GetParam();
  httplib::Headers headers = c.headers;
  // Cases that name no encryption get a valid one, so that an upload is refused for the field the
  // case is about.
  headers.emplace("X-Vault-Encryption",
                  headers.count("X-Vault-Encryption") ? headers.find("X-Vault-Encryption")->second : "passphrase-v1");
  if (c.with_session) headers.emplace("Authorization", "Bearer " + sign_in(fresh_subject()));
  // Counted after signing in, since creating the session may itself write to the store.
  const int writes_before = store_->writes();

  // Built by hand so that one path serves every method in the table and the headers are those of
  // the case.
  httplib::Request request;
  request.method = c.method;
  request.path = c.path;
  request.headers = headers;
  request.body = c.body;
  if (*c.content_type) request.set_header("Content-Type", c.content_type);
  auto cli = client();
  auto res = cli.send(request);
  // The server has to answer even here; a connection that is just dropped fails the test.
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, c.status);
  const auto answer = json::parse(res->body, nullptr, false);
  EXPECT_TRUE(answer.is_object() && answer.contains("error") && answer["error"].is_string()) << res->body;
  EXPECT_EQ(store_->writes(), writes_before);
}

// Well formed as JSON with both fields, so the two cases that use it are refused for their content
// type alone.
const std::string kValidGoogleBody = R"({"deviceName":"PC","idToken":"a.b.c"})";

// Built in a function because some rows need loops or long strings. The last column is the
// expected status.
std::vector<MalformedCase> malformed_cases() {
  // Many tiny headers, to pass the limit on their number and not on their size.
  httplib::Headers many;
  for (int i = 0; i < 80; ++i) many.emplace("X-Filler-" + std::to_string(i), "x");
  // Four headers of 6,000 bytes make 24,000 together. Each is shorter than the 9,000 of
  // HeaderLineTooLong, which gets 400, so here the sum is what leads to 431.
  httplib::Headers big;
  for (int i = 0; i < 4; ++i) big.emplace("X-Big-" + std::to_string(i), std::string(6000, 'b'));
  // The upload rows differ from a good request in one respect each. PutHugeIfMatch has twenty
  // digits, more than a signed 64-bit number can hold, so it must be refused and not wrap round.
  // PutTooLarge is one byte over the test limit, the smallest size to be refused. The rows with
  // random tokens have the right form but name no session.
  return {
      {"SignInNotJson", "POST", "/auth/google", false, {}, "application/json", "{not json", 400},
      {"SignInArray", "POST", "/auth/google", false, {}, "application/json", "[1,2]", 400},
      {"SignInNoToken", "POST", "/auth/google", false, {}, "application/json", R"({"deviceName":"PC"})", 400},
      {"SignInTokenNotText", "POST", "/auth/google", false, {}, "application/json", R"({"idToken":5})", 400},
      {"SignInAsText", "POST", "/auth/google", false, {}, "text/plain", kValidGoogleBody, 415},
      {"SignInNoContentType", "POST", "/auth/google", false, {}, "", kValidGoogleBody, 415},
      {"SignInBodyTooLarge", "POST", "/auth/google", false, {}, "application/json", std::string(70 * 1024, ' '), 413},
      {"ExchangeNoVerifier", "POST", "/auth/apple/exchange", false, {}, "application/json", R"({"code":"c"})", 400},
      {"ExchangeAsForm", "POST", "/auth/apple/exchange", false, {}, "application/x-www-form-urlencoded", "code=c", 415},
      {"CallbackNoState",
       "POST",
       "/auth/apple/callback",
       false,
       {},
       "application/x-www-form-urlencoded",
       "code=c",
       400},
      {"SignOutWithoutSession", "POST", "/auth/signout", false, {}, "", "", 401},
      {"SignOutBasicAuth", "POST", "/auth/signout", false, {{"Authorization", "Basic dXNlcjpwYXNz"}}, "", "", 401},
      {"DeleteUnknownToken", "DELETE", "/me", false, {{"Authorization", "Bearer " + random_token()}}, "", "", 401},
      {"VaultUnknownToken", "GET", "/vault", false, {{"Authorization", "Bearer " + random_token()}}, "", "", 401},
      {"PutAsText", "PUT", "/vault", true, {{"If-Match", "\"0\""}}, "text/plain", "sealed", 415},
      {"PutWithoutIfMatch", "PUT", "/vault", true, {}, "application/octet-stream", "sealed", 428},
      {"PutUnquotedIfMatch", "PUT", "/vault", true, {{"If-Match", "0"}}, "application/octet-stream", "sealed", 400},
      {"PutWeakIfMatch", "PUT", "/vault", true, {{"If-Match", "W/\"0\""}}, "application/octet-stream", "sealed", 400},
      {"PutNegativeIfMatch",
       "PUT",
       "/vault",
       true,
       {{"If-Match", "\"-1\""}},
       "application/octet-stream",
       "sealed",
       400},
      {"PutHugeIfMatch",
       "PUT",
       "/vault",
       true,
       {{"If-Match", "\"99999999999999999999\""}},
       "application/octet-stream",
       "sealed",
       400},
      {"PutNoEncryption",
       "PUT",
       "/vault",
       true,
       {{"If-Match", "\"0\""}, {"X-Vault-Encryption", ""}},
       "application/octet-stream",
       "sealed",
       400},
      {"PutEmptyBody", "PUT", "/vault", true, {{"If-Match", "\"0\""}}, "application/octet-stream", "", 400},
      {"PutTooLarge",
       "PUT",
       "/vault",
       true,
       {{"If-Match", "\"0\""}},
       "application/octet-stream",
       std::string(kTestMaxVault + 1, 'v'),
       413},
      {"ManyHeaders", "GET", "/vault", true, many, "", "", 431},
      {"LargeHeaders", "GET", "/vault", true, big, "", "", 431},
      {"HeaderLineTooLong", "GET", "/vault", true, {{"X-Long", std::string(9000, 'l')}}, "", "", 400},
      {"UnknownPath", "GET", "/vaults", true, {}, "", "", 404},
      {"WrongMethod", "POST", "/vault", true, {}, "application/octet-stream", "x", 405},
  };
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedRequest, ::testing::ValuesIn(malformed_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// --- a body announced larger than the limit is refused before it is sent -------------------------

class RawRequest : public ServiceTest {};

TEST_F(RawRequest, AGigabyteAnnouncedIsRefusedWithoutWaitingForIt) {
  const std::string token = sign_in(fresh_subject());
  // The header announces 1 GiB, but only a few bytes follow. The answer must therefore come from
  // the announced length; a server that waited for the whole body would not reply.
  const std::string answer = raw_exchange(
      "PUT /vault HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
      "\r\nIf-Match: \"0\"\r\nX-Vault-Encryption: passphrase-v1\r\nContent-Type: application/octet-stream\r\n"
      "Content-Length: 1073741824\r\n\r\nonly a little");
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
  EXPECT_NE(answer.find(R"({"error":)"), std::string::npos) << answer;
  // A 404 rather than 401 shows that the session still works and that no vault was stored.
  EXPECT_EQ(get_vault(token)->status, 404);
}

TEST_F(RawRequest, GarbageGetsA400AndTheServerKeepsServing) {
  const std::string answer = raw_exchange("\x16\x03\x01 not http at all\r\n\r\n");
  // Closing the connection without an answer is accepted too, since the bytes sent are not an HTTP
  // request.
  EXPECT_TRUE(answer.empty() || answer.starts_with("HTTP/1.1 400")) << answer;
  // A new sign-in and a lookup on a fresh connection show that the service still works; 404 is
  // right for an account that has uploaded nothing.
  EXPECT_EQ(get_vault(sign_in(fresh_subject()))->status, 404);
}

}  // namespace
}  // namespace orvane::cloud::testing
