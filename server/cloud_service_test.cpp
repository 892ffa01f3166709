// The service over real HTTP on 127.0.0.1, on each store: sign-in, the vault's versions, sign-out,
// account deletion, and Apple's exchange and hand-off.
#include <gtest/gtest.h>

#include "crypto.hpp"
#include "request_rules.hpp"
#include "testing/service_fixture.hpp"

namespace orvane::cloud::testing {
namespace {

using nlohmann::json;

// Adds nothing to the fixture; the separate name lets these tests be instantiated on their own at
// the end of the file.
class CloudServiceTest : public StoreTest {};

TEST_P(CloudServiceTest, GoogleSignInAnswersTheSessionAndStoresOnlyItsHash) {
  const std::string subject = fresh_subject();
  const json body{{"deviceName", "Desk"}, {"idToken", google_token(subject)}};
  auto res = client().Post("/auth/google", body.dump(), "application/json");
  // An httplib result is empty when the exchange itself failed, so it has to be checked before
  // res-> is used.
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const auto answer = json::parse(res->body);
  EXPECT_EQ(answer["provider"], "google");
  EXPECT_EQ(answer["email"], subject + "@example.test");
  const auto token = answer["token"].get<std::string>();
  EXPECT_EQ(token.size(), 43u);
  EXPECT_FALSE(store_->find_session(token)) << "the token itself must not be a key of the store";
  // Repeats the hashing of start_session: the hex SHA-256 of the token is the key under which the
  // session is found.
  const auto session = store_->find_session(to_hex(sha256(token)));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->device_name, "Desk");
}

// The sign-in itself still succeeds; only the address is withheld, as null and not as a missing
// field.
TEST_P(CloudServiceTest, AnUnverifiedAddressIsNotReported) {
  const json body{{"deviceName", "Desk"}, {"idToken", google_token(fresh_subject(), {{"email_verified", false}})}};
  auto res = client().Post("/auth/google", body.dump(), "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_TRUE(json::parse(res->body)["email"].is_null());
}

TEST_P(CloudServiceTest, VaultVersionsFollowTheUploads) {
  // The device name has characters outside ASCII and a space on purpose, to exercise the header
  // encoding checked further down.
  const std::string token = sign_in(fresh_subject(), "Büro-PC ✓");

  auto res = get_vault(token);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
  EXPECT_EQ(json::parse(res->body)["error"], "No vault in the cloud yet.");

  // Version "0" stands for no copy yet, and the first stored copy becomes version 1.
  res = put_vault(token, "\"0\"", "sealed-1");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body), json({{"version", 1}}));

  res = get_vault(token);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "sealed-1");
  EXPECT_EQ(res->get_header_value("X-Vault-Version"), "1");
  EXPECT_EQ(res->get_header_value("ETag"), "\"1\"");
  EXPECT_EQ(res->get_header_value("X-Vault-Encryption"), "passphrase-v1");
  // httplib's client percent-decodes header values, so the name is checked as sent.
  const std::string wire = raw_exchange(
      "GET /vault HTTP/1.1\r\nHost: x\r\nConnection: close\r\nAuthorization: Bearer " + token + "\r\n\r\n");
  // The expected bytes are UTF-8, percent-encoded: ü is C3 BC, the space is 20 and ✓ is E2 9C 93.
  EXPECT_NE(wire.find("\r\nX-Vault-Updated-By: UTF-8''B%C3%BCro-PC%20%E2%9C%93\r\n"), std::string::npos) << wire;
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/octet-stream");

  // Both name the stored bytes, so a copy restored under a version a PC already saw is told apart.
  const std::string digest = to_hex(sha256("sealed-1"));
  EXPECT_EQ(res->get_header_value("X-Vault-Digest"), digest);
  // Version 1 is still current, so naming it gives a 304 without a body.
  res = get_vault(token, "\"1\"");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 304);
  EXPECT_TRUE(res->body.empty());
  EXPECT_EQ(res->get_header_value("X-Vault-Digest"), digest);

  // Names the version being replaced, so this upload is accepted and the number goes from 1 to 2.
  res = put_vault(token, "\"1\"", "sealed-2");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  EXPECT_EQ(json::parse(res->body)["version"], 2);

  // The PC that still knows version 1 downloads again instead of a 304.
  res = get_vault(token, "\"1\"");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "sealed-2");
}

TEST_P(CloudServiceTest, AStaleUploadIsAConflictNamingTheCloudCopy) {
  const std::string subject = fresh_subject();
  // Both sign-ins use one subject, so the two sessions belong to one account and share its vault.
  const std::string laptop = sign_in(subject, "Laptop");
  const std::string desk = sign_in(subject, "Desk");
  ASSERT_EQ(put_vault(laptop, "\"0\"", "from laptop")->status, 200);

  // The desk never saw version 1: both its first upload and one naming a made-up version lose.
  for (const char* tag : {"\"0\"", "\"7\""}) {
    // The named version must equal the current one: "0" is behind it and "7" ahead of it, and both
    // conflict with version 1.
    auto res = put_vault(desk, tag, "from desk");
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 409) << tag;
    EXPECT_EQ(json::parse(res->body)["current"], json({{"version", 1}, {"updatedBy", "Laptop"}})) << tag;
  }
  // Neither refused upload may have touched the stored bytes.
  EXPECT_EQ(get_vault(desk)->body, "from laptop");
}

TEST_P(CloudServiceTest, AVaultOverTheLimitIsRefusedWith413) {
  const std::string token = sign_in(fresh_subject());
  // One byte over the limit; the other headers are in order, so the size is the only reason for
  // refusal.
  auto res = put_vault(token, "\"0\"", std::string(kTestMaxVault + 1, 'x'));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);
  EXPECT_TRUE(json::parse(res->body)["error"].is_string());
  // 404 shows that nothing of the refused upload was stored, which is also why the next upload can
  // name version "0" again.
  EXPECT_EQ(get_vault(token)->status, 404);
  // Exactly at the limit is fine.
  EXPECT_EQ(put_vault(token, "\"0\"", std::string(kTestMaxVault, 'x'))->status, 200);
}

TEST_P(CloudServiceTest, SignOutEndsOnlyThatSession) {
  const std::string subject = fresh_subject();
  const std::string leaving = sign_in(subject, "Old PC");
  const std::string staying = sign_in(subject, "New PC");
  // The body and content type are empty because sign_out looks only at the bearer token.
  auto res = client().Post("/auth/signout", {{"Authorization", "Bearer " + leaving}}, "", "");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
  EXPECT_EQ(get_vault(leaving)->status, 401);
  // 404 is the good outcome here: the session was accepted and the account simply has no vault. A
  // dead session would give 401, as for the other token.
  EXPECT_EQ(get_vault(staying)->status, 404);
  // A second sign-out with the same token is refused like any unknown session.
  EXPECT_EQ(client().Post("/auth/signout", {{"Authorization", "Bearer " + leaving}}, "", "")->status, 401);
}

TEST_P(CloudServiceTest, DeletingTheAccountEndsEverySessionAndRemovesTheVault) {
  const std::string subject = fresh_subject();
  const std::string first = sign_in(subject, "One");
  const std::string second = sign_in(subject, "Two");
  // A vault must exist before the deletion, or the 404 after the new sign-in would prove nothing.
  ASSERT_EQ(put_vault(first, "\"0\"", "sealed")->status, 200);

  auto res = client().Delete("/me", {{"Authorization", "Bearer " + first}});
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 204);
  // Includes the token that did not ask for the deletion: the sessions of an account end together.
  for (const auto& token : {first, second}) {
    res = get_vault(token);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 401);
    EXPECT_TRUE(json::parse(res->body)["error"].is_string());
  }
  // Signing in again makes a new, empty account.
  EXPECT_EQ(get_vault(sign_in(subject))->status, 404);
}

TEST_P(CloudServiceTest, AnExpiredSessionIsRefusedAndForgotten) {
  const std::string token = sign_in(fresh_subject());
  EXPECT_EQ(get_vault(token)->status, 404);
  // Moves the service's clock, so no real waiting is needed. This is one second past the expiry;
  // the exact second would be refused as well, since authenticate compares with <=.
  now_ += service_->settings().session_seconds + 1;
  auto res = get_vault(token);
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->get_header_value("WWW-Authenticate"), "Bearer");
  // The refused request removed the session, so the order matters: this lookup has to follow the
  // get_vault call.
  EXPECT_FALSE(store_->find_session(to_hex(sha256(token))));
}

TEST_P(CloudServiceTest, ARotatedKeyIsFetchedOnceTheCachedSetIsAMinuteOld) {
  ASSERT_FALSE(sign_in(fresh_subject()).empty());  // the key set is fetched and cached now
  const SigningKey rotated("rotated-1");
  // The provider now publishes both keys, while the service still holds the set it cached before
  // the rotation.
  provider_->set_keys("google", key_set({google_key_, &rotated}));
  nlohmann::json claims{{"iss", "https://accounts.google.com"},
                        {"aud", kGoogleClient},
                        {"sub", fresh_subject()},
                        {"iat", now_.load()},
                        {"exp", now_.load() + 3600}};
  // Captures the claims by reference and signs them anew on each call, so a change to them between
  // attempts takes effect.
  const auto attempt = [&] {
    const json body{{"deviceName", "PC"}, {"idToken", rotated.sign(claims)}};
    return client().Post("/auth/google", body.dump(), "application/json")->status;
  };
  // Tokens naming an unknown key do not make the service fetch the set again and again.
  EXPECT_EQ(attempt(), 401);
  // Still the one fetch from the sign-in at the top: the second pass of check_identity asked for a
  // fresh set, but the cached one was too young to be replaced.
  EXPECT_EQ(provider_->key_fetches(), 1);
  // Just over the minute for which a cached set is kept from being fetched again.
  now_ += 61;
  // The issue time follows the clock; exp stays as it was and still lies 3600 - 61 = 3539 seconds
  // ahead.
  claims["iat"] = now_.load();
  EXPECT_EQ(attempt(), 200);
  EXPECT_EQ(provider_->key_fetches(), 2);
}

// Apple: the program's raw nonce is the verifier; Apple signs its SHA-256 as the token's nonce.
class AppleSignInTest : public StoreTest {
 protected:
  // email_verified is the text "true" and not a boolean, a form Apple's tokens may use, so reading
  // it as a verified address is covered too.
  std::string apple_id_token(const std::string& subject, const std::string& nonce) const {
    return apple_key_->sign({{"iss", "https://appleid.apple.com"},
                             {"aud", kAppleClient},
                             {"sub", subject},
                             {"email", "hidden@privaterelay.example"},
                             {"email_verified", "true"},
                             {"nonce", nonce},
                             {"iat", now_.load()},
                             {"exp", now_.load() + 600}});
  }
  httplib::Result exchange(const std::string& code, const std::string& verifier) {
    const json body{{"code", code}, {"deviceName", "Mac"}, {"verifier", verifier}};
    return client().Post("/auth/apple/exchange", body.dump(), "application/json");
  }
  // GoogleTest builds a new fixture for each test, so the verifier differs between tests but stays
  // the same within one. Two tokens of 43 characters make 86.
  const std::string verifier_ = random_token() + random_token();
};

// The nonce in the token is the base64url SHA-256 of the verifier sent with the exchange, which is
// the link nonce_matches checks.
TEST_P(AppleSignInTest, TheExchangeTradesTheCodeForASession) {
  provider_->answer_code(
      "c1", 200, json{{"id_token", apple_id_token(fresh_subject(), base64url_encode(sha256(verifier_)))}}.dump());
  auto res = exchange("c1", verifier_);
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200) << res->body;
  const auto answer = json::parse(res->body);
  EXPECT_EQ(answer["provider"], "apple");
  EXPECT_EQ(answer["email"], "hidden@privaterelay.example");
  // 404 and not 401 shows that the returned token opens a working session.
  EXPECT_EQ(get_vault(answer["token"].get<std::string>())->status, 404);

  // Looks at what the service posted to the provider: its own client id and secret, and a
  // redirect_uri built from its public URL.
  const auto forms = provider_->token_requests();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0].at("client_id"), kAppleClient);
  EXPECT_EQ(forms[0].at("client_secret"), "apple-secret");
  EXPECT_EQ(forms[0].at("grant_type"), "authorization_code");
  EXPECT_EQ(forms[0].at("redirect_uri"), "https://cloud.test/auth/apple/callback");
}

TEST_P(AppleSignInTest, AnotherAttemptsVerifierOrAUsedCodeIsRefused) {
  provider_->answer_code(
      "c2", 200, json{{"id_token", apple_id_token(fresh_subject(), base64url_encode(sha256(verifier_)))}}.dump());
  // The code and the signed token are good, but the verifier is a new one, so only the nonce check
  // can refuse this.
  auto res = exchange("c2", random_token() + random_token());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(json::parse(res->body)["error"], "The sign-in does not belong to this request.");
  // The verifier is right this time, yet the first attempt has already spent the code at the
  // provider, so the refusal comes from the code exchange.
  res = exchange("c2", verifier_);  // Apple's codes work once
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  // Covers both attempts: neither may create an account or a session.
  EXPECT_EQ(store_->writes(), 0);
}

TEST_P(AppleSignInTest, TheCallbackSendsTheBrowserToTheProgramsListener) {
  // Port and state come back in the Location below: p gives 51234, and the spaces in "the state"
  // and "apple code" are sent as plus signs.
  const std::string state = base64url_encode(R"({"c":"hashed","p":51234,"s":"the state"})");
  auto res = client().Post("/auth/apple/callback", form_encode({{"code", "apple code"}, {"state", state}}),
                           "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"), "http://127.0.0.1:51234/?state=the+state&code=apple+code");

  // The user's cancelling goes to the same listener, with Apple's error name in place of a code.
  res = client().Post("/auth/apple/callback", form_encode({{"error", "user_cancelled_authorize"}, {"state", state}}),
                      "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 303);
  EXPECT_EQ(res->get_header_value("Location"),
            "http://127.0.0.1:51234/?state=the+state&error=user_cancelled_authorize");

  // An unreadable state names no port, so the answer is a plain 400 and must not redirect
  // anywhere.
  res = client().Post("/auth/apple/callback", "code=x&state=garbage", "application/x-www-form-urlencoded");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 400);
  EXPECT_TRUE(res->get_header_value("Location").empty());
}

// Runs each test of the suite once per store; store_name supplies the ending of the test names.
// The Postgres runs use the same expectations as the SQLite ones, so both stores must behave
// alike.
INSTANTIATE_TEST_SUITE_P(Stores, CloudServiceTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         store_name);
// A parameterised suite runs only when it is instantiated by its own name, so the Apple tests need
// this second line.
INSTANTIATE_TEST_SUITE_P(Stores, AppleSignInTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         store_name);

}  // namespace
}  // namespace orvane::cloud::testing
