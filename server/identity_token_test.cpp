// Identity token checks without any network: keys made here, claims against the rules.
#include "identity_token.hpp"

#include <gtest/gtest.h>

#include "crypto.hpp"
#include "testing/test_keys.hpp"

namespace orvane::cloud {
namespace {

using nlohmann::json;
using testing::SigningKey;

// The two RSA keys are made once for the whole suite, because generating them is slow, and are
// shared as static pointers. Tests must not change them; rules_ is fresh for each test.
class IdentityTokenTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    key_ = new SigningKey("k1");
    other_ = new SigningKey("k2");
  }
  static void TearDownTestSuite() {
    delete key_;
    delete other_;
  }
  json claims(const json& changes = json::object()) const {
    json c{{"iss", "https://issuer.test"}, {"aud", "client"}, {"sub", "s1"}, {"iat", 1000}, {"exp", 2000}};
    // update() replaces members of the same name and adds new ones, so a test lists just the
    // claims that differ from the valid set.
    c.update(changes);
    return c;
  }
  // 1500 lies midway between iat 1000 and exp 2000, so dates pass unless a test moves them; the
  // leeway keeps its default of 60.
  TokenRules rules_{{"https://issuer.test", "issuer.test"}, "client", 1500};
  static SigningKey* key_;
  static SigningKey* other_;
};
SigningKey* IdentityTokenTest::key_ = nullptr;
SigningKey* IdentityTokenTest::other_ = nullptr;

TEST_F(IdentityTokenTest, AGoodTokenGivesItsClaims) {
  const auto result = verify_identity_token(key_->sign(claims({{"email", "a@b.test"}, {"nonce", "n"}})),
                                            testing::key_set({other_, key_}), rules_);
  ASSERT_TRUE(result) << result.error().reason;
  EXPECT_EQ(result->subject, "s1");
  EXPECT_EQ(result->email, "a@b.test");
  EXPECT_EQ(result->nonce, "n");
}

TEST_F(IdentityTokenTest, AudienceMayBeAListAndEitherIssuerForm) {
  const auto result = verify_identity_token(key_->sign(claims({{"aud", {"x", "client"}}, {"iss", "issuer.test"}})),
                                            testing::key_set({key_}), rules_);
  EXPECT_TRUE(result);
}

TEST_F(IdentityTokenTest, ATokenWithoutKeyIdIsTriedAgainstEveryKey) {
  // The wrong key comes first, so this passes only if the search goes on after a signature that
  // doesn't match.
  EXPECT_TRUE(
      verify_identity_token(key_->sign(claims(), {{"kid", nullptr}}), testing::key_set({other_, key_}), rules_));
  EXPECT_FALSE(verify_identity_token(key_->sign(claims(), {{"kid", nullptr}}), testing::key_set({other_}), rules_));
}

TEST_F(IdentityTokenTest, TheLeewayCoversSmallClockDifferences) {
  TokenRules late = rules_;
  // Pins the boundary: 2000 + 60 is still greater than 2059, but not greater than 2060.
  late.now = 2000 + 59;
  EXPECT_TRUE(verify_identity_token(key_->sign(claims()), testing::key_set({key_}), late));
  late.now = 2000 + 60;
  EXPECT_FALSE(verify_identity_token(key_->sign(claims()), testing::key_set({key_}), late));
}

TEST_F(IdentityTokenTest, AnUnknownKeyIdIsReportedAsNoKeySoTheSetCanBeFetchedAgain) {
  // The token is signed as "k2" and the set has just "k1", so no candidate is left before any
  // signature is checked.
  const auto result = verify_identity_token(other_->sign(claims()), testing::key_set({key_}), rules_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().fault, TokenFault::NoKey);
}

TEST_F(IdentityTokenTest, AShortKeyIsNotTrusted) {
  // The id matches and the signature is genuine, which leaves the key length as the reason to
  // refuse; 1024 bits is below the minimum of 2048.
  SigningKey weak("k1", 1024);
  const auto result = verify_identity_token(weak.sign(claims()), testing::key_set({&weak}), rules_);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().fault, TokenFault::Refused);
}

TEST(Base64Url, RoundTripsAndRefusesOtherAlphabets) {
  // Lengths 0 to 4 cover each remainder modulo 3, and so each amount of padding.
  for (const std::string bytes : {"", "f", "fo", "foo", "foob", "\xfb\xff\xfe"}) {
    EXPECT_EQ(base64url_decode(base64url_encode(bytes)), bytes);
  }
  // These 24 bits split into 62, 63, 63, 62, the two values whose characters differ between the
  // alphabets.
  EXPECT_EQ(base64url_encode("\xfb\xff\xfe"), "-__-");
  EXPECT_FALSE(base64url_decode("+/"));
  EXPECT_FALSE(base64url_decode("Zm8="));
  EXPECT_FALSE(base64url_decode("Z"));
  // Four characters long, so it is the space that fails and not the length check that stops "Z".
  EXPECT_FALSE(base64url_decode("Zm 8"));
}

TEST(RandomToken, IsFortyThreeUrlSafeCharactersAndNeverRepeats) {
  const std::string a = random_token();
  // 256 bits at six per character take 43, the last one partly filled.
  EXPECT_EQ(a.size(), 43u);
  EXPECT_EQ(base64url_decode(a)->size(), 32u);
  EXPECT_NE(a, random_token());
}

}  // namespace
}  // namespace orvane::cloud
