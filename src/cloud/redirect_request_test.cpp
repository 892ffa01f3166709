// What the browser sends the sign-in listener: the query of a raw request, the answer, and the
// judgement of a redirect.
#include <gtest/gtest.h>

#include "cloud/redirect_request.hpp"

namespace orvane::cloudsync {
namespace {

// One raw request and the whole map it must give; an extra or missing name fails the case as well.
struct QueryCase {
  const char* name;
  std::string request;
  QueryMap expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of the
// struct's bytes.
void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.name; }

class ListenerRequest : public ::testing::TestWithParam<QueryCase> {};

TEST_P(ListenerRequest, GivesTheQuery) { EXPECT_EQ(request_query(GetParam().request), GetParam().expected); }

// The cases with an empty map get there in different ways: "site_icon" has a target without a
// query, "no_target" and "nothing_read" fall back to "/", and the target that doesn't parse is
// refused by libcurl. In "cut_off_request" the unfinished "co" still counts as a name, with an
// empty value.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenerRequest,
    ::testing::Values(
        QueryCase{"redirect",
                  "GET /?state=s1&code=c1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
                  {{"state", "s1"}, {"code", "c1"}}},
        QueryCase{"any_path", "GET /done?code=c&state=s HTTP/1.1\r\n\r\n", {{"state", "s"}, {"code", "c"}}},
        QueryCase{"escapes_and_plus",
                  "GET /?error=access+denied%21&state=a%2Bb HTTP/1.1\r\n\r\n",
                  {{"error", "access denied!"}, {"state", "a+b"}}},
        QueryCase{"later_pair_wins", "GET /?state=one&state=two HTTP/1.1\r\n\r\n", {{"state", "two"}}},
        QueryCase{"site_icon", "GET /favicon.ico HTTP/1.1\r\n\r\n", {}}, QueryCase{"no_target", "GET\r\n\r\n", {}},
        QueryCase{"nothing_read", "", {}},
        QueryCase{"bare_line_feed", "GET /?state=s&code=c HTTP/1.1\nHost: x\n\n", {{"state", "s"}, {"code", "c"}}},
        QueryCase{"invalid_utf8_replaced", "GET /?state=\xff HTTP/1.1\r\n\r\n", {{"state", "\uFFFD"}}},
        QueryCase{"target_that_does_not_parse", "GET @@:/?state=s&code=c HTTP/1.1\r\n\r\n", {}},
        QueryCase{"cut_off_request", "GET /?state=s&co", {{"state", "s"}, {"co", ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// `cancelled` stays last with a default, so only the case that expects a cancelled sign-in has to
// set it; `expected` isn't compared there.
struct RedirectCase {
  const char* name;
  QueryMap query;
  std::string expected;  // the code, or the error's text
  bool cancelled = false;
};

void PrintTo(const RedirectCase& c, std::ostream* out) { *out << c.name; }

class RedirectJudgement : public ::testing::TestWithParam<RedirectCase> {};

TEST_P(RedirectJudgement, GivesTheCodeOrTheReason) {
  // Each case is judged against the state "S"; the label "Apple" shows up again in the expected
  // error texts.
  auto code = read_redirect(GetParam().query, "S", "Apple");
  if (code) {
    EXPECT_EQ(*code, GetParam().expected);
    return;
  }
  EXPECT_EQ(code.error().kind == CloudError::Kind::Cancelled, GetParam().cancelled);
  // A cancelled attempt is told by its kind alone, so its text isn't compared.
  if (!GetParam().cancelled) {
    EXPECT_EQ(error_text(code.error()), GetParam().expected);
  }
}

// "wrong_state" and "no_state" both carry a code and must still be refused. "code_and_error" holds
// the order of the checks: with a matching state, the error decides.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedirectJudgement,
    ::testing::Values(
        RedirectCase{"code", {{"state", "S"}, {"code", "C"}}, "C"},
        RedirectCase{"wrong_state", {{"state", "T"}, {"code", "C"}}, "The sign-in response didn't match the request."},
        RedirectCase{"no_state", {{"code", "C"}}, "The sign-in response didn't match the request."},
        RedirectCase{"denied", {{"state", "S"}, {"error", "access_denied"}}, "", true},
        RedirectCase{
            "other_error", {{"state", "S"}, {"error", "server_error"}}, "Apple sign-in failed (server_error)."},
        RedirectCase{"code_and_error", {{"state", "S"}, {"code", "C"}, {"error", "x"}}, "Apple sign-in failed (x)."},
        RedirectCase{"no_code", {{"state", "S"}}, "The sign-in didn't return a code."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ListenerAnswer, IsThePageForACompletingRequestAndAnEmpty404Otherwise) {
  const std::string signed_in = listener_answer({{"state", "S"}, {"code", "C"}, {"error", "x"}});
  EXPECT_TRUE(signed_in.starts_with("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"));
  EXPECT_NE(signed_in.find("Signed in. You can close this tab and return to Orvane."), std::string::npos);
  EXPECT_NE(signed_in.find("Connection: close\r\n\r\n<!doctype html>"), std::string::npos);
  // The headers end at the first empty line; the 4 skips its "\r\n\r\n", leaving just the bytes
  // that Content-Length must count.
  const std::string body = signed_in.substr(signed_in.find("\r\n\r\n") + 4);
  EXPECT_NE(signed_in.find("Content-Length: " + std::to_string(body.size()) + "\r\n"), std::string::npos);

  EXPECT_NE(listener_answer({{"state", "S"}, {"error", "access_denied"}}).find("Sign-in was not completed."),
            std::string::npos);
  // A state alone doesn't complete a sign-in. Comparing the whole answer also shows that nothing
  // follows the headers when the length is 0.
  EXPECT_EQ(listener_answer({{"state", "S"}}),
            "HTTP/1.1 404 Not Found\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
}

TEST(ListenerAnswer, ToAnEarlierAttemptIsA400PageThatSaysToStartAgain) {
  const std::string earlier = earlier_attempt_answer();
  EXPECT_TRUE(earlier.starts_with("HTTP/1.1 400 Bad Request\r\nContent-Type: text/html; charset=utf-8\r\n"));
  const std::string body = earlier.substr(earlier.find("\r\n\r\n") + 4);
  EXPECT_NE(earlier.find("Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n"),
            std::string::npos);
  // The result page's shape, with its own words.
  const std::string page = listener_answer({{"state", "S"}, {"code", "C"}});
  const std::string signed_in = "Signed in. You can close this tab and return to Orvane.";
  const std::string again = "This sign-in page is from an earlier attempt. Start the sign-in again in Orvane.";
  // The expected body is the result page with one sentence exchanged, so a change to the shared
  // head or tail needs no edit here, while a page built differently would fail.
  std::string expected = page.substr(page.find("\r\n\r\n") + 4);
  expected.replace(expected.find(signed_in), signed_in.size(), again);
  EXPECT_EQ(body, expected);
}

TEST(RedirectState, MatchesOnlyTheWholeState) {
  EXPECT_TRUE(carries_state({{"state", "abc"}, {"code", "C"}}, "abc"));
  // These cover a different last letter, a prefix, a longer text, an empty value and another
  // letter case. The ones of another length must be turned away before any bytes are compared.
  for (const char* other : {"abd", "ab", "abcd", "", "ABC"}) {
    EXPECT_FALSE(carries_state({{"state", other}}, "abc")) << other;
  }
  EXPECT_FALSE(carries_state({{"code", "C"}}, "abc"));
  // An absent state isn't the same as an empty one: it must fail even where the expected state is
  // empty.
  EXPECT_FALSE(carries_state({{"code", "C"}}, ""));
}

TEST(FormEncoding, KeepsUnreservedBytesAndTurnsSpacesIntoPlus) {
  // The pairs keep their order, and ":" and "/" are escaped within a value. "~" becomes %7E while
  // "-", "_" and "." stay.
  EXPECT_EQ(form_encode({{"scope", "openid email"}, {"redirect_uri", "http://127.0.0.1:5/"}, {"s", "a-b_c.d~"}}),
            "scope=openid+email&redirect_uri=http%3A%2F%2F127.0.0.1%3A5%2F&s=a-b_c.d%7E");
  // The value holds each character that could break a pair apart. It travels as
  // "%C3%A9+%2B%26%3D", so the space and the real plus sign must come back as different
  // characters.
  EXPECT_EQ(form_decode(form_encode({{"k", "\u00e9 +&="}})), (QueryMap{{"k", "\u00e9 +&="}}));
}

}  // namespace
}  // namespace orvane::cloudsync
