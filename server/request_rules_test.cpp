// The request rules: version tags, header encodings, bearer tokens, forms, sign-in bodies and the
// Apple state.
#include "request_rules.hpp"

#include <gtest/gtest.h>

#include "crypto.hpp"

namespace orvane::cloud {
namespace {

// One row of the tag table: the raw header text and the expected parse result, where nullopt means
// the text must be refused.
struct TagCase {
  const char* text;
  std::optional<std::int64_t> version;
};
class VersionTag : public ::testing::TestWithParam<TagCase> {};
TEST_P(VersionTag, ReadsOnlyQuotedNonNegativeDecimals) {
  EXPECT_EQ(parse_version_tag(GetParam().text), GetParam().version);
}
// The two values around 9223372036854775807 pin the int64 limit: the largest parses, and one more
// is refused instead of wrapping. Blanks outside the quotes are tolerated, while a sign, a W/
// prefix, a trailing letter or missing quotes refuse the whole tag.
INSTANTIATE_TEST_SUITE_P(Cases, VersionTag,
                         ::testing::Values(TagCase{"\"0\"", 0}, TagCase{"\"7\"", 7}, TagCase{" \"42\" ", 42},
                                           TagCase{"\"9223372036854775807\"", INT64_MAX},
                                           TagCase{"\"9223372036854775808\"", std::nullopt}, TagCase{"7", std::nullopt},
                                           TagCase{"\"\"", std::nullopt}, TagCase{"\"-1\"", std::nullopt},
                                           TagCase{"\"+1\"", std::nullopt}, TagCase{"W/\"1\"", std::nullopt},
                                           TagCase{"\"1a\"", std::nullopt}, TagCase{"*", std::nullopt}));

TEST(IfNoneMatch, MatchesAnyListedVersionOrTheWildcard) {
  EXPECT_TRUE(if_none_match_hits("\"3\"", 3));
  EXPECT_TRUE(if_none_match_hits("\"1\", \"3\"", 3));
  EXPECT_TRUE(if_none_match_hits("*", 3));
  EXPECT_FALSE(if_none_match_hits("\"2\"", 3));
  // The bare 3 has the right number but no quotes, so it isn't a version tag and can't match.
  EXPECT_FALSE(if_none_match_hits("3", 3));
  EXPECT_FALSE(if_none_match_hits("", 3));
}

TEST(ExtValue, EncodesEveryByteOutsideAttrChar) {
  EXPECT_EQ(encode_ext_value("Desk-PC_1"), "UTF-8''Desk-PC_1");
  // Escapes are per UTF-8 byte, not per character: ü becomes %C3%BC, and a space becomes %20, not
  // the plus sign used in forms.
  EXPECT_EQ(encode_ext_value("Büro PC"), "UTF-8''B%C3%BCro%20PC");
  EXPECT_EQ(encode_ext_value("a'b%c;d\"e"), "UTF-8''a%27b%25c%3Bd%22e");
  EXPECT_EQ(encode_ext_value("日本"), "UTF-8''%E6%97%A5%E6%9C%AC");
}

TEST(Bearer, TakesTheTokenOfTheBearerSchemeOnly) {
  EXPECT_EQ(bearer_token("Bearer abc"), "abc");
  // Extra blanks around the token are dropped, but a blank inside it, as in "a b" below, refuses
  // the header.
  EXPECT_EQ(bearer_token("bearer  abc "), "abc");
  EXPECT_FALSE(bearer_token("Basic abc"));
  EXPECT_FALSE(bearer_token("Bearer "));
  EXPECT_FALSE(bearer_token("Bearer a b"));
  EXPECT_FALSE(bearer_token("Bearerabc"));
}

TEST(MediaType, IgnoresCaseAndParameters) {
  EXPECT_EQ(media_type("Application/JSON; charset=utf-8"), "application/json");
  EXPECT_EQ(media_type(""), "");
}

TEST(Form, DecodesPlusPercentAndKeepsTheLaterPair) {
  // The body mixes odd shapes: a repeated name, a name without an equals sign, an escape that
  // isn't hex and a pair without a name. The broken %zz must come through as written and not spoil
  // the other pairs.
  const auto form = parse_form("a=1&b=x+y%21&a=2&flag&bad=%zz&=empty");
  EXPECT_EQ(form.at("a"), "2");
  EXPECT_EQ(form.at("b"), "x y!");
  EXPECT_EQ(form.at("flag"), "");
  EXPECT_EQ(form.at("bad"), "%zz");
  EXPECT_EQ(form_encode({{"state", "a b"}, {"code", "x&y=z/é"}}), "state=a+b&code=x%26y%3Dz%2F%C3%A9");
  EXPECT_EQ(parse_form(form_encode({{"k", "x&y=z/é %"}})).at("k"), "x&y=z/é %");
}

TEST(SignInBodies, NeedTheirTextMembers) {
  const auto google = read_google_sign_in(R"({"deviceName":"Desk","idToken":"t","extra":1})");
  ASSERT_TRUE(google);
  EXPECT_EQ(google->device_name, "Desk");
  EXPECT_EQ(google->id_token, "t");
  EXPECT_EQ(read_google_sign_in("{").error(), "The request body is not valid JSON.");
  EXPECT_EQ(read_google_sign_in("\"text\"").error(), "The request body must be a JSON object.");
  // An idToken that is present but empty gets the same answer as a missing one.
  EXPECT_EQ(read_google_sign_in(R"({"idToken":""})").error(), "The request needs the text member \"idToken\".");
  const auto apple = read_apple_exchange(R"({"code":"c","verifier":"v"})");
  ASSERT_TRUE(apple);
  EXPECT_EQ(apple->device_name, "Unknown device");
  EXPECT_FALSE(read_apple_exchange(R"({"code":"c"})"));
}

TEST(DeviceName, DropsControlsTrimsAndCutsWholeCharacters) {
  EXPECT_EQ(clean_device_name("  Desk\n\x01PC\t "), "DeskPC");
  EXPECT_EQ(clean_device_name(""), "Unknown device");
  const std::string long_name = std::string(127, 'a') + "é";  // the é would straddle byte 128
  EXPECT_EQ(clean_device_name(long_name), std::string(127, 'a'));
}

TEST(AppleState, DecodesTheProgramsStateAndBuildsTheLoopbackRedirect) {
  const std::string text = base64url_encode(R"({"c":"hash","p":49152,"s":"st"})");
  const auto state = decode_apple_state(text);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->hashed_nonce, "hash");
  EXPECT_EQ(state->port, 49152);
  EXPECT_EQ(loopback_redirect(*state, "code", "a/b"), "http://127.0.0.1:49152/?state=st&code=a%2Fb");
  // Ports 0 and 70000 fall outside 1 to 65535, "80" is text instead of a number, and the fourth
  // entry lacks "s". Each entry is valid base64url once encoded, so the refusal has to come from
  // the JSON checks.
  for (const char* bad : {R"({"c":"h","p":0,"s":"st"})", R"({"c":"h","p":70000,"s":"st"})",
                          R"({"c":"h","p":"80","s":"st"})", R"({"c":"h","p":80})", R"([1])", "not json"}) {
    EXPECT_FALSE(decode_apple_state(base64url_encode(bad))) << bad;
  }
  // This text isn't base64url at all, so it covers a failure before any JSON is read.
  EXPECT_FALSE(decode_apple_state("%%%"));
}

TEST(Nonce, IsTheBase64UrlSha256OfTheVerifier) {
  const std::string verifier = "raw-nonce";
  EXPECT_TRUE(nonce_matches(verifier, base64url_encode(sha256(verifier))));
  EXPECT_FALSE(nonce_matches(verifier, verifier));
  // The hash does belong to the empty verifier, yet the match must fail: an empty verifier is
  // refused whatever the nonce.
  EXPECT_FALSE(nonce_matches("", base64url_encode(sha256(""))));
}

TEST(ErrorBody, IsTheErrorMember) { EXPECT_EQ(error_body("No \"vault\"."), R"({"error":"No \"vault\"."})"); }

}  // namespace
}  // namespace orvane::cloud
